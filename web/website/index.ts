import type { BuilderPorts } from './builder/BuilderPage';
// The website room: the site and media store, the public contract, the availability
// publisher and the static site export.
export { registerWebsiteStore, type Website, type LoadedWebsite, type MediaAsset } from './store';
export { getMyWebsite } from './my-website';
export { mediaSrc, RASTER_TYPES } from './media';
export { PublicSnapshot, AvailabilityMap, AvailabilityPublishRequest, WebSpec } from './contract';
export { publicSiteService, PublicSiteService } from './public-site';
export {
  publishAvailability,
  buildAvailabilityPayload,
  slugifyApartment,
  PUBLISH_TIMEOUT_MS,
  type PublishResult,
  type PublishableProperty,
  type PublishOptions,
} from './publisher';
export { generatePublicToken } from './token';
export { publicWorkerConfig } from './worker-config';
export { connectWebsiteStore } from './ports';
export { toWebSpec, exportSiteZip, siteZipName, type SiteZip } from './export';
export type { BuilderPorts };
/** The builder page, fetched on its first visit. */
export const loadWebsiteBuilder = async (ports: BuilderPorts) => {
  const { bindWebsiteBuilder } = await import('./builder/BuilderPage');
  return { WebsiteBuilder: bindWebsiteBuilder(ports) };
};
// The builder's document model, edits, generator and renderers, fetched when first asked for.
export const loadBuilderKit = () => import('./builder/kit');
