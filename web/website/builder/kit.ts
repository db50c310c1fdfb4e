// The builder's pure parts and renderers in one module, for callers outside the page.
export { BLOCK_TYPES, createBlock, createThemeSite, type BuilderDocument } from './model';
export {
  freshOverrides,
  generateSiteFromProperty,
  resolveBindings,
  upgradeTemplateLevel,
  type SiteSnapshot,
} from './generator';
export { redo, setPresent, startHistory, undo } from './history';
export { updateBlockProp } from './operations';
export { blockRegistry } from './renderers';
