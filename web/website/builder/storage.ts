// The builder's documents in browser storage, checked when read: what does not fit is left
// out rather than trusted.
import { z } from 'zod';
import {
  BINDING_SOURCES,
  TEMPLATE_LEVELS,
  freshOverrides,
  pathSegments,
  type SiteDraft,
  type SiteOverrides,
} from './generator';
import {
  DEVICES,
  STYLE_KEYS,
  isBlockType,
  type BlockStyle,
  type BuilderBlock,
  type BuilderDocument,
} from './model';

export const DRAFT_KEY = 'varnelo.websiteBuilder.draft.v1';
export const LIVE_KEY = 'varnelo.websiteBuilder.live.v1';
export const SITE_DRAFT_KEY = 'varnelo.websiteBuilder.siteDraft';
export const SITE_OVERRIDES_KEY = 'varnelo.websiteBuilder.siteOverrides';

const Style = z.object(
  Object.fromEntries(STYLE_KEYS.map((k) => [k, z.string().optional().catch(undefined)])),
);

const Block = z.object({
  id: z.string().min(1),
  type: z.string().refine(isBlockType),
  props: z.record(z.string(), z.unknown()).catch({}),
  style: Style.catch({}),
  styleOverrides: z
    .record(z.string(), z.unknown())
    .optional()
    .catch(undefined)
    .transform((o) => {
      if (!o) return undefined;
      const out: Partial<Record<string, BlockStyle>> = {};
      for (const d of DEVICES) {
        if (!Object.hasOwn(o, d)) continue;
        const s = Style.safeParse(o[d]);
        if (s.success) out[d] = s.data as BlockStyle;
      }
      return out;
    }),
});

/** The blocks that pass the check; blocks of an unknown type are left out. */
const Blocks = z.array(z.unknown()).transform((list) =>
  list.flatMap((b) => {
    const r = Block.safeParse(b);
    if (!r.success) return [];
    const block = r.data as BuilderBlock;
    if (!block.styleOverrides) delete block.styleOverrides;
    return [block];
  }),
);

const Meta = z.object({
  template: z.string().catch('Minimal'),
  name: z.string().catch(''),
  updatedAt: z.number().catch(0),
  publishedAt: z.number().optional().catch(undefined),
});

const Document = z.object({
  meta: Meta.catch({ template: 'Minimal', name: '', updatedAt: 0 }),
  blocks: Blocks,
});

const pathOk = (path: string) => pathSegments(path) !== null;

const Draft = z.object({
  propertyId: z.string(),
  templateLevel: z.enum(TEMPLATE_LEVELS),
  bindings: z
    .record(z.string(), z.unknown())
    .catch({})
    .transform(
      (b) =>
        Object.fromEntries(
          Object.entries(b).filter(
            ([path, source]) =>
              pathOk(path) &&
              typeof source === 'string' &&
              (BINDING_SOURCES as readonly string[]).includes(source),
          ),
        ) as Record<string, string>,
    ),
  blocks: Blocks,
  meta: Meta,
});

const Overrides = z.object({
  touchedFields: z.array(z.string()).catch([]),
  overridesByPath: z
    .record(z.string(), z.unknown())
    .catch({})
    .transform((o) => Object.fromEntries(Object.entries(o).filter(([path]) => pathOk(path)))),
  hiddenEntities: z.array(z.unknown()).catch([]),
  ordering: z.record(z.string(), z.unknown()).catch({}),
});

const parseJson = (text: string | null): unknown => {
  if (text === null) return undefined;
  try {
    // a "__proto__" member would become an object's prototype once copied: it is dropped
    return JSON.parse(text, (key, value: unknown) => (key === '__proto__' ? undefined : value));
  } catch {
    return undefined;
  }
};

/** A stored document with at least one valid block, or null. */
export function parseDocument(text: string | null): BuilderDocument | null {
  const r = Document.safeParse(parseJson(text));
  if (!r.success || r.data.blocks.length === 0) return null;
  const meta = r.data.meta;
  if (meta.publishedAt === undefined) delete meta.publishedAt;
  return { meta, blocks: r.data.blocks };
}

export function parseSiteDraft(text: string | null): SiteDraft | null {
  const r = Draft.safeParse(parseJson(text));
  if (!r.success) return null;
  if (r.data.meta.publishedAt === undefined) delete r.data.meta.publishedAt;
  return r.data as SiteDraft;
}

export function parseSiteOverrides(text: string | null): SiteOverrides {
  const r = Overrides.safeParse(parseJson(text));
  return r.success ? (r.data as SiteOverrides) : freshOverrides();
}

/** Reads a key; null when the storage cannot be reached. */
export function readKey(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a value as JSON; throws when the storage refuses it (quota, disabled). */
export function writeJson(key: string, value: unknown): void {
  globalThis.localStorage.setItem(key, JSON.stringify(value));
}
