// Website: the public site of the project.
export { registerWebsiteStore, type WebSite } from './my-website';
