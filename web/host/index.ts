// The page-side host client: commands, the host's dialogs, its path helpers, the clipboard,
// page downloads and toasts. In a plain browser the dialogs fall back to the page's own and
// commands reject.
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
  type HostText,
  type InvokeOptions,
  type TextPieces,
} from './bridge';
export { copyToClipboard } from './clipboard';
export { downloadBlob, type DownloadOptions } from './downloads';
export { openExternal } from './external';
export { loadToasts, onToastsWanted, progressToast, toast, type ProgressToast } from './toasts';
