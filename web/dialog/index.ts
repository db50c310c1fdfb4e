// The modal dialog every page's dialogs are made of: it holds the keyboard's focus while open.
export { ModalDialog, type ModalDialogProps } from './ModalDialog';
