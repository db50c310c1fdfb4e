// Questions and notices to the user: the host's dialog service in the desktop window, the
// page's own dialogs in a browser.
export { alertAsync, confirmAsync } from './bridge';
