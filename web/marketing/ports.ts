import type { SmtpService } from '../comms';
import type { SQLiteStore } from '../store';
import type { LandingRecord } from './landing';

/** A picture of the website's media library, as far as templates show it. */
export interface MarketingMediaAsset {
  id: string;
  mime_type?: string | null;
  data_base64?: string | null;
  filename?: string | null;
}

/** What the Marketing page takes from the rooms above it; the shell wires them in. */
export interface MarketingPorts {
  getStore: () => SQLiteStore;
  /** The media library; without a website room there are no pictures. */
  getAllMediaAssets?: () => Promise<MarketingMediaAsset[] | null | undefined>;
  /** The image source of an asset, or null when it cannot be shown. */
  mediaSrc?: (asset: MarketingMediaAsset) => string | null;
  /** Stores a site record (the site builder's `saveWebsite`); absent while no builder is present. */
  saveWebsite?: (record: LandingRecord) => Promise<void>;
  /** The outgoing mail service; the simulated one of communications by default. */
  smtp?: Pick<SmtpService, 'verifyConfig' | 'sendEmail'>;
  /** The launch's pause; tests shorten it. */
  wait?: (ms: number) => Promise<void>;
}

/** What the site builder lends the page: its media library and its site store. */
export type MarketingSitePorts = Pick<MarketingPorts, 'getAllMediaAssets' | 'mediaSrc' | 'saveWebsite'>;

let site: MarketingSitePorts = {};

/** The app entry hands over the site builder's part once that room is present. */
export function connectMarketingSite(ports: MarketingSitePorts): void {
  site = { ...ports };
}

/** The page's ports with the site builder's part filled in where the shell gave none. */
export function withSitePorts(ports: MarketingPorts): MarketingPorts {
  return {
    ...ports,
    getAllMediaAssets: ports.getAllMediaAssets ?? site.getAllMediaAssets,
    mediaSrc: ports.mediaSrc ?? site.mediaSrc,
    saveWebsite: ports.saveWebsite ?? site.saveWebsite,
  };
}
