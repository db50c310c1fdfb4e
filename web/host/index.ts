// The page-side host client: commands, the host's dialogs and its path helpers. In a plain
// browser the dialogs fall back to the page's own and commands reject.
export {
  alertAsync,
  confirmAsync,
  invoke,
  isDesktopRuntime,
  joinPath,
  makeDirectory,
  onHostDownload,
  openFolderDialog,
  pickFolder,
  type HostDownload,
} from './bridge';
