import { EmptyPage } from './empty-page';

// Pages whose subsystems have not landed yet: each renders an empty route, so the frame and
// its menu work end to end. A subsystem replaces its loader in routes.tsx with its own module.

const empty = (name: string) => {
  const Page = () => <EmptyPage name={name} />;
  Page.displayName = name;
  return Page;
};

export const Travelers = empty('Travelers');
export const TravelerDetail = empty('TravelerDetail');
export const CheckInScan = empty('CheckInScan');
export const Bookings = empty('Bookings');
export const Marketing = empty('Marketing');
export const Registry = empty('Registry');
export const EmailBookings = empty('EmailBookings');
export const WebsiteBuilder = empty('WebsiteBuilder');
export const Communications = empty('Communications');
export const Importers = empty('Importers');
export const QualityAssurance = empty('QualityAssurance');
export const Diagnostics = empty('Diagnostics');
export const BackupVault = empty('BackupVault');
