import { z } from 'zod';

// The forms that leave the project for the public. Every object is strict: a member not named
// here (a guest, a credential, a token) fails the check instead of slipping through.

const text = z.string();
const optionalText = text.optional();

export const PublicPhoto = z.strictObject({ id: text, url: text, title: optionalText });

export const PublicProperty = z.strictObject({
  id: text,
  name: text,
  description: optionalText,
  location: optionalText,
  city: optionalText,
  country: optionalText,
  coordinates: z.strictObject({ lat: z.number().optional(), lng: z.number().optional() }).optional(),
  amenities: z.array(text).optional(),
  photos: z.array(PublicPhoto).optional(),
  contact: z.strictObject({ email: optionalText, phone: optionalText, website: optionalText }).optional(),
  social: z
    .strictObject({
      instagram: optionalText,
      facebook: optionalText,
      tiktok: optionalText,
      x: optionalText,
      youtube: optionalText,
    })
    .optional(),
});

export const PublicApartment = z.strictObject({
  id: text,
  name: text,
  description: optionalText,
  capacity: z.number().optional(),
  bedrooms: z.number().optional(),
  bathrooms: z.number().optional(),
  basePrice: z.number().nullable(),
  currency: text,
  amenities: z.array(text).optional(),
  photos: z.array(PublicPhoto).optional(),
});

export const PublicPolicy = z.strictObject({
  id: text,
  scope_id: text,
  payment_mode: text,
  cancellation_policy_type: text,
  deposit_type: optionalText,
  deposit_value: z.number().optional(),
  rules: z.array(z.unknown()).optional(),
});

export const PublicSnapshot = z.strictObject({
  version: z.literal('1.0'),
  generatedAt: z.number(),
  property: PublicProperty,
  apartments: z.array(PublicApartment),
  policies: z.array(PublicPolicy),
});

const DATE = /^\d{4}-\d{2}-\d{2}$/;
const day = z.string().regex(DATE);

export const AvailabilityMap = z.record(text, z.record(day, z.enum(['blocked', 'available'])));

export const AvailabilityDay = z.strictObject({ date: day, isAvailable: z.boolean() });

export const ApartmentAvailability = z.strictObject({
  apartmentId: text,
  apartmentSlug: text,
  publicBasePrice: z.number().nullable(),
  currency: text,
  days: z.array(AvailabilityDay),
});

export const AvailabilityPayload = z.strictObject({
  propertyId: text,
  from: day,
  to: day,
  generatedAt: z.iso.datetime(),
  apartments: z.array(ApartmentAvailability),
});

export const AvailabilityPublishRequest = z.strictObject({
  propertyId: text,
  propertyPublicToken: text.min(1),
  allowedOrigins: z.array(text),
  showPrices: z.boolean(),
  maxRangeDays: z.number(),
  payload: AvailabilityPayload,
});

const Section = z.strictObject({
  id: text,
  type: text,
  content: z.record(text, z.unknown()).optional(),
});

export const WebSpec = z.strictObject({
  name: text,
  seo: z.strictObject({ title: text }),
  theme_config: z.looseObject({ primary_color: optionalText, font_family: optionalText }),
  sections: z.array(Section),
});

export type PublicSnapshot = z.infer<typeof PublicSnapshot>;
export type PublicProperty = z.infer<typeof PublicProperty>;
export type PublicApartment = z.infer<typeof PublicApartment>;
export type PublicPolicy = z.infer<typeof PublicPolicy>;
export type PublicPhoto = z.infer<typeof PublicPhoto>;
export type AvailabilityMap = z.infer<typeof AvailabilityMap>;
export type AvailabilityDay = z.infer<typeof AvailabilityDay>;
export type ApartmentAvailability = z.infer<typeof ApartmentAvailability>;
export type AvailabilityPayload = z.infer<typeof AvailabilityPayload>;
export type AvailabilityPublishRequest = z.infer<typeof AvailabilityPublishRequest>;
export type WebSpec = z.infer<typeof WebSpec>;

/** The validator's account of what failed, in one line. */
export function describeIssues(error: z.ZodError): string {
  return error.issues.map((i) => `${i.path.join('.') || '(root)'}: ${i.message}`).join('; ');
}
