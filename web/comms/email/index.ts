// The e-mail channel of the inbox.
export { EmailChannelProvider, emailChannelProvider } from './email-provider';
