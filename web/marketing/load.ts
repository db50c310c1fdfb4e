// What the Marketing page shows, read in one go, and loads that never overlap.
import type { SQLiteStore, UserSettings } from '../store';
import type { MarketingMediaAsset, MarketingPorts } from './ports';
import type { Coupon, MarketingCampaign, MarketingEmailLog, TravelerMarketingData } from './store';
import type { MarketingEmailTemplate } from './template-spec';

export interface MarketingData {
  settings: UserSettings | null;
  guests: TravelerMarketingData[];
  templates: MarketingEmailTemplate[];
  campaigns: MarketingCampaign[];
  coupons: Coupon[];
  media: MarketingMediaAsset[];
  history: Record<string, MarketingEmailLog[]>;
}

export const NO_MARKETING_DATA: MarketingData = {
  settings: null,
  guests: [],
  templates: [],
  campaigns: [],
  coupons: [],
  media: [],
  history: {},
};

/** Shown while the project has no campaign of its own; stored by their first change. */
export function defaultCampaigns(now: number = Date.now()): MarketingCampaign[] {
  return [
    {
      id: crypto.randomUUID(),
      type: 'birthday',
      name: 'Felicitación de Cumpleaños',
      automation_level: 'automatic',
      enabled: true,
      config_json: null,
      created_at: now,
    },
    {
      id: crypto.randomUUID(),
      type: 'anniversary',
      name: 'Aniversario de Estancia',
      automation_level: 'semi',
      enabled: false,
      config_json: null,
      created_at: now,
    },
    {
      id: crypto.randomUUID(),
      type: 'seasonal',
      name: 'San Valentín (14 Feb)',
      automation_level: 'manual',
      enabled: false,
      config_json: '02-14',
      created_at: now,
    },
  ];
}

/**
 * Reads everything the page shows; each part is handed to `apply` as soon as it is read, so
 * a failure later on leaves what was already shown. Failures reach only the console.
 */
export async function loadMarketingData(
  store: SQLiteStore,
  ports: Pick<MarketingPorts, 'getAllMediaAssets'>,
  apply: (patch: Partial<MarketingData>) => void,
): Promise<void> {
  try {
    const settings = await store.getSettings();
    apply({ settings });
    const [guests, templates, campaigns, coupons, media] = await Promise.all([
      store.getTravelersMarketingData(),
      store.getMarketingEmailTemplates(),
      store.getCampaigns(),
      store.getCoupons(),
      ports.getAllMediaAssets ? ports.getAllMediaAssets() : Promise.resolve([]),
    ]);
    console.log(`[Marketing] Active Project: ${store.getProjectScopeId()}`);
    console.log(`[Marketing] TravelersData: ${(guests ?? []).length} records`);
    console.log(`[Marketing] Templates: ${(templates ?? []).length}`);
    console.log(`[Marketing] Campaigns: ${(campaigns ?? []).length}`);
    const stored = campaigns ?? [];
    apply({
      guests: guests ?? [],
      templates: templates ?? [],
      campaigns: stored.length > 0 ? stored : defaultCampaigns(),
      coupons: coupons ?? [],
      media: media ?? [],
    });
    const history: Record<string, MarketingEmailLog[]> = {};
    for (const campaign of stored) history[campaign.id] = await store.getMarketingEmailLogs(campaign.id);
    apply({ history });
  } catch (err) {
    console.error('[Marketing] Error loading data', err);
  }
}

/**
 * Runs `load` so that two never overlap: a request while one runs is served by one more run
 * after it (any number of requests meanwhile share that run). The promise resolves when a run
 * that began after the request has finished.
 */
export function serialLoader(load: () => Promise<void>): () => Promise<void> {
  let current: Promise<void> | null = null;
  let queued: Promise<void> | null = null;
  const request = (): Promise<void> => {
    if (!current) {
      current = load()
        .catch(() => {})
        .finally(() => {
          current = null;
        });
      return current;
    }
    queued ??= current.then(() => {
      queued = null;
      return request();
    });
    return queued;
  };
  return request;
}
