// The e-mail channel of the inbox, and the booking e-mails it turns into bookings.
export { EmailChannelProvider, emailChannelProvider, type EmailProviderDeps } from './email-provider';
export { EmailParser, emailParser, readAmount, type ParsedBookingEmail, type EmailPlatform } from './parser';
export { readDay } from './dates';
export { SimulatedMailbox, CANNED_EMAILS, type MailboxSource, type FetchedEmail } from './mailbox';
export { registerEmailIngestStore, type EmailIngest, type EmailIngestStatus } from './ingest-store';
/** The "Reservas por Email" page, loaded on first visit. */
export const loadEmailBookings = () => import('./EmailBookings');
