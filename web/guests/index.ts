// Guests: travellers, their stays, and the check-in requests sent before arrival.
import type { CheckInService } from './checkinService';
import type { CheckInRequest } from './store';

export {
  registerGuestsStore,
  type Traveler,
  type TravelerInput,
  type Stay,
  type CheckInRequest,
  type CheckInStatus,
  type BookingLocator,
  type CheckInToken,
} from './store';
export { connectGuestsStore } from './ports';
export type { CheckInService } from './checkinService';
export {
  scanDocument,
  parseDocumentText,
  binarizeForOcr,
  configureOcrFiles,
  type DocumentScanResult,
  type OcrFilePaths,
  type ScanImage,
} from './ocrParser';

/** The check-in service, its module loaded on first use. */
export async function loadCheckinService(): Promise<CheckInService> {
  return (await import('./checkinService')).checkinService;
}

/** The service's asynchronous calls, each loading the module on first use. */
export const checkinService = {
  async regenerateRequests(): Promise<CheckInRequest[]> {
    return (await loadCheckinService()).regenerateRequests();
  },
  async markAsSent(id: string): Promise<void> {
    return (await loadCheckinService()).markAsSent(id);
  },
};

export type { GuestPagePorts } from './ui';
export type { RegistryUnit, RegistryPresentation } from './registry/store';
/** The guest directory pages, loaded on first visit. */
export const loadTravelerPages = () => import('./Travelers');
/** The check-in desk, loaded on first visit. */
export const loadCheckInScan = () => import('./CheckInScan');
/** The registry page, loaded on first visit. */
export const loadRegistry = () => import('./registry/Registry');
export { blankRegistryUnit } from './registry/store';
export { buildAnnualXbrl, type XbrlBooking, type XbrlFiscal } from './registry/xbrl';
