import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import { PublicCalendarExporter } from './public-calendar';

describe('public calendar export', () => {
  it('names the property, and refuses an unknown one in Spanish', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'Casa Azul' });
    const exporter = new PublicCalendarExporter(() => store);
    const doc = await exporter.export('p1');
    expect(Object.keys(doc).slice(0, 3)).toEqual(['schema', 'generatedAt', 'property']);
    expect(doc).toMatchObject({
      schema: 'varnelo.public_calendar.v1',
      property: { propertyId: 'p1', name: 'Casa Azul', timezone: 'Europe/Madrid', currency: 'EUR' },
    });
    expect(doc.generatedAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    await expect(exporter.export('nope')).rejects.toThrow('Propiedad no encontrada');
  });
});
