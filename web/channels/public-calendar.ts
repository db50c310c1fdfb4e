import type { SQLiteStore } from '../store';
import { projectStore } from '../pricing';

/** A property's public calendar file (what is built of it so far: the property itself). */
export interface PublicCalendar {
  schema: 'varnelo.public_calendar.v1';
  generatedAt: string;
  property: { propertyId: string; name: string; timezone: 'Europe/Madrid'; currency: 'EUR' };
}

export class PublicCalendarExporter {
  constructor(private readonly getStore: () => SQLiteStore = projectStore) {}

  async export(propertyId: string): Promise<PublicCalendar> {
    const property = (await this.getStore().getProperties()).find((p) => p.id === propertyId);
    if (!property) throw new Error('Propiedad no encontrada');
    return {
      schema: 'varnelo.public_calendar.v1',
      generatedAt: new Date().toISOString(),
      property: { propertyId: property.id, name: property.name, timezone: 'Europe/Madrid', currency: 'EUR' },
    };
  }
}

export const publicCalendarExporter = new PublicCalendarExporter();
