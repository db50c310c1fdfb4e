// Communications: accounts with sealed credentials, conversations and messages, the outbound
// queue with its e-mail and WhatsApp providers, and the outgoing mail service.
export {
  registerCommsStore,
  type AccountType,
  type CommunicationAccount,
  type Conversation,
  type Message,
  type MessageAttachment,
  type MessageStatus,
  type AiPersona,
  type AiFact,
  type AiAuditLog,
  type RecentConversation,
} from './store';
export { connectComms, type Simulation } from './ports';
export { queueGuestEmail, type GuestEmail } from './guest-email';
export {
  SecureConfig,
  secureConfig,
  ACCOUNT_CREDENTIAL_FIELDS,
  type ChannelAccountConfig,
  type AccountCredentialField,
} from './secure-config';
export { SmtpService, smtpService, type SmtpResult, type SmtpSettings } from './smtp';
export {
  QueuedChannelProvider,
  type ChannelProvider,
  type ProviderDeps,
  type InboundSyncResult,
} from './provider';
export {
  EmailChannelProvider,
  emailChannelProvider,
  EmailParser,
  emailParser,
  SimulatedMailbox,
  CANNED_EMAILS,
  loadEmailBookings,
  type EmailProviderDeps,
  type ParsedBookingEmail,
  type MailboxSource,
  type FetchedEmail,
  type EmailIngest,
} from './email';
export {
  WhatsAppChannelProvider,
  whatsAppChannelProvider,
  isWindowOpen,
  buildWhatsAppRequest,
  type WhatsAppRequest,
  type WhatsAppTemplate,
} from './whatsapp';
export { ChannelSyncManager, channelSyncManager, createChannelSyncManager } from './sync-manager';
/** The inbox page, loaded on first visit. */
export const loadCommunications = () => import('./Communications');
