import { toast } from 'sonner';
import type { Row, SQLiteStore } from '../store';
import {
  AvailabilityMap,
  PublicSnapshot,
  describeIssues,
  type AvailabilityMap as Availability,
  type PublicApartment,
  type PublicPhoto,
  type PublicPolicy,
  type PublicProperty,
  type PublicSnapshot as Snapshot,
} from './contract';
import { mediaSrc } from './media';
import { websiteStore } from './ports';
import { publishAvailability, utcDay } from './publisher';
import { publicWorkerConfig } from './worker-config';

const SOCIAL = ['instagram', 'facebook', 'tiktok', 'x', 'youtube'] as const;

const textOf = (v: unknown) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const filled = (v: unknown) => textOf(v).trim() !== '';

function photosOf(ownerId: string, media: readonly Row[]): PublicPhoto[] {
  const photos: PublicPhoto[] = [];
  for (const m of media) {
    if (m.site_id !== ownerId) continue;
    const url = mediaSrc(m);
    if (!url) continue;
    const photo: PublicPhoto = { id: textOf(m.id), url };
    if (typeof m.filename === 'string') photo.title = m.filename;
    photos.push(photo);
  }
  return photos;
}

function policyOf(row: Row): PublicPolicy {
  // required members are copied as stored: a missing one fails the check
  const policy = {
    id: row.id,
    scope_id: row.scope_id,
    payment_mode: row.payment_mode,
    cancellation_policy_type: row.cancellation_policy_type,
  } as PublicPolicy;
  if (filled(row.deposit_type)) policy.deposit_type = textOf(row.deposit_type);
  const value = row.deposit_value === null || row.deposit_value === '' ? NaN : Number(row.deposit_value);
  if (Number.isFinite(value)) policy.deposit_value = value;
  policy.rules = [];
  return policy;
}

export class PublicSiteService {
  constructor(private readonly store: () => SQLiteStore = websiteStore) {}

  /** What the public may see of a property, checked; the object as built is returned. */
  async buildPublicSnapshot(propertyId: string): Promise<Snapshot> {
    const { property, apartments, media, settings, policies } =
      await this.store().loadPropertySnapshot(propertyId);
    const social: NonNullable<PublicProperty['social']> = {};
    for (const key of SOCIAL) {
      const value = settings[`social_${key}`];
      if (filled(value)) social[key] = textOf(value);
    }
    const publicProperty: PublicProperty = {
      id: property.id,
      name: property.name,
      description: textOf(property.description),
      location: textOf(property.location),
      contact: {
        email: textOf(filled(property.email) ? property.email : settings.contact_email),
        phone: textOf(filled(property.phone) ? property.phone : settings.contact_phone),
        website: textOf(settings.contact_website),
      },
      social,
    };
    const publicApartments: PublicApartment[] = apartments
      .filter((a) => a.is_active !== false)
      .map((a) => ({
        id: a.id,
        name: a.name,
        description: '',
        capacity: 2,
        bedrooms: 1,
        bathrooms: 1,
        basePrice: a.publicBasePrice ?? null,
        currency: a.currency || 'EUR',
        amenities: [],
        photos: photosOf(a.id, media),
      }));
    const snapshot: Snapshot = {
      version: '1.0',
      generatedAt: Date.now(),
      property: publicProperty,
      apartments: publicApartments,
      policies: policies.map(policyOf),
    };
    const checked = PublicSnapshot.safeParse(snapshot);
    if (!checked.success) {
      console.error('[PUBLISH] Validation failed:', checked.error);
      throw new Error(`Public snapshot validation failed: ${describeIssues(checked.error)}`);
    }
    return snapshot;
  }

  /** The nights taken per apartment of the property that touch the coming `days`. */
  async buildPublicAvailability(propertyId: string, days = 365): Promise<Availability> {
    const store = this.store();
    const now = new Date();
    const from = utcDay(now.getTime());
    const end = new Date(now);
    end.setDate(end.getDate() + days);
    const to = utcDay(end.getTime());
    const apartments = await store.getApartments(propertyId);
    const map: Availability = {};
    for (const a of apartments) map[a.id] = {};
    // by apartment, so a booking filed under another property id still counts
    const bookings = await store.queryReservationsByRange(null, from, to);
    for (const b of bookings) {
      const nights = map[String(b.apartment_id)];
      if (!nights) continue;
      const checkIn = Date.parse(`${String(b.check_in).slice(0, 10)}T00:00:00Z`);
      const checkOut = Date.parse(`${String(b.check_out).slice(0, 10)}T00:00:00Z`);
      if (!Number.isFinite(checkIn) || !Number.isFinite(checkOut)) continue;
      for (let t = checkIn; t < checkOut; t += 86_400_000) nights[utcDay(t)] = 'blocked';
    }
    if (!AvailabilityMap.safeParse(map).success) throw new Error('Availability validation failed');
    return map;
  }

  /**
   * The remote step of the builder's "Publicar": checks the snapshot, then posts the
   * property's availability. No endpoint takes the site data, so the snapshot stays here.
   */
  async publish(propertyId: string): Promise<boolean> {
    const url = publicWorkerConfig.url();
    const key = await publicWorkerConfig.adminKey();
    if (!url || !key) {
      toast.error('Worker URL or Admin Key missing in environment');
      return false;
    }
    try {
      await this.buildPublicSnapshot(propertyId);
      const { property } = await this.store().loadPropertySnapshot(propertyId);
      const result = await publishAvailability(property, url, key, { store: this.store() });
      if (result.ok) return true;
      toast.error(result.error);
    } catch (err) {
      toast.error(err instanceof Error ? err.message : String(err));
    }
    return false;
  }
}

export const publicSiteService = new PublicSiteService();
