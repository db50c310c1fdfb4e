import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { blankRegistryUnit, type RegistryUnit } from './store';
import { buildAnnualXbrl, type XbrlBooking } from './xbrl';

const GOLDEN = join(__dirname, '__golden__', 'annual-2025.xbrl');
const NOW = new Date('2026-02-03T10:20:30.456Z');

const fiscal = {
  nif_cif: 'B12345678',
  nombre_razon_social: 'Apartamentos Núñez S.L.',
  domicilio_fiscal: 'Calle Mayor 1',
  provincia: 'Málaga',
  telefono: '+34 600 000 000',
  email: 'info@example.es',
};

const unit = (id: string, apartment: string, extra: Partial<RegistryUnit> = {}): RegistryUnit => ({
  ...blankRegistryUnit(apartment, 1),
  id,
  ...extra,
});

const booking = (id: string, extra: Partial<XbrlBooking> = {}): XbrlBooking => ({
  id,
  apartment_id: 'a1',
  check_in: '2025-06-01',
  check_out: '2025-06-03',
  status: 'confirmed',
  total_price: 100,
  traveler_id: `t-${id}`,
  ...extra,
});

function xmllint(text: string): void {
  const file = join(mkdtempSync(join(tmpdir(), 'varnelo-xbrl-')), 'doc.xbrl');
  writeFileSync(file, text);
  execFileSync('xmllint', ['--noout', file], { stdio: 'pipe' });
}

/** The text between an element's tags, for every occurrence. */
const values = (doc: string, tag: string) =>
  [...doc.matchAll(new RegExp(`<vuda:${tag}>([^<]*)</vuda:${tag}>`, 'g'))].map((m) => m[1]);

describe('annual return', () => {
  it('matches the golden document byte for byte, and xmllint accepts it', () => {
    const doc = buildAnnualXbrl({
      year: 2025,
      fiscal,
      units: [
        unit('u1', 'a1', {
          identificador_registral: '28001000111222',
          referencia_catastral: '9872023VH5797S0001WX',
          direccion_completa: 'Calle Sol 3, 2ºB',
          municipio: 'Málaga',
          codigo_postal: '29001',
          licencia_turistica: 'VFT/MA/01234',
        }),
        unit('u2', 'a2'),
        unit('u3', 'a3'),
      ],
      bookings: [
        booking('b3', { check_in: '2025-12-31', check_out: '2026-01-04', total_price: 480 }),
        booking('b2', {
          apartment_id: 'a2',
          check_in: '2025-03-10',
          check_out: '2025-03-13',
          total_price: 250.5,
        }),
        booking('b1'),
      ],
      now: NOW,
    });
    if (process.env.UPDATE_GOLDEN) writeFileSync(GOLDEN, doc);
    expect(doc).toBe(readFileSync(GOLDEN, 'utf8'));
    xmllint(readFileSync(GOLDEN, 'utf8'));
  });

  it('escapes the five characters and drops what XML cannot carry, so the document stays well-formed', () => {
    const hostile = `A&B <x> "q" 'a'\u0001\u0008\u000B\u000C\u001F\uFFFE\uFFFF\uD800 end\u00F1\u{1F600}\t`;
    const doc = buildAnnualXbrl({
      year: 2025,
      fiscal: { ...fiscal, nombre_razon_social: hostile, nif_cif: '<nif>' },
      units: [unit(`u"<&'>`, 'a1', { direccion_completa: hostile })],
      bookings: [booking(`b&<"'>\u0002`, { traveler_id: hostile })],
      now: NOW,
    });
    expect(values(doc, 'NombreRazon')).toEqual([`A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos; endñ😀\t`]);
    expect(doc).toContain('<vuda:UnidadRegistral id="u&quot;&lt;&amp;&apos;&gt;">');
    expect(doc).toContain('<vuda:Operacion id="b&amp;&lt;&quot;&apos;&gt;">');
    xmllint(doc);
  });

  it.each([
    {
      name: 'no operations: the head then the foot',
      bookings: [booking('b1', { check_in: '2024-05-01', check_out: '2024-05-03' })],
      nights: [],
      counts: [],
      totals: [],
      ops: [],
    },
    {
      name: '31 December in with all its nights, 1 January of the next year out',
      bookings: [
        booking('dec', { check_in: '2025-12-31', check_out: '2026-01-05' }),
        booking('jan', { check_in: '2026-01-01', check_out: '2026-01-02' }),
      ],
      nights: ['5'],
      counts: ['1'],
      totals: ['100.00'],
      ops: ['dec'],
    },
    {
      name: 'pending, cancelled and deleted bookings out',
      bookings: [
        booking('ok'),
        booking('pending', { status: 'pending' }),
        booking('cancelled', { status: 'cancelled' }),
        booking('deleted', { deleted_at: 5 }),
      ],
      nights: ['2'],
      counts: ['1'],
      totals: ['100.00'],
      ops: ['ok'],
    },
    {
      name: '2 nights at 100 and 3 at 250.5',
      bookings: [
        booking('b1'),
        booking('b2', { check_in: '2025-07-01', check_out: '2025-07-04', total_price: 250.5 }),
      ],
      nights: ['5'],
      counts: ['2'],
      totals: ['350.50'],
      ops: ['b1', 'b2'],
    },
    {
      name: 'no check-out, a check-out before the check-in, no or a bad price: 0, never NaN',
      bookings: [
        booking('open', { check_out: null, total_price: null }),
        booking('back', { check_out: '2025-05-20', total_price: 'abc' }),
        booking('text', { total_price: '12.5' }),
      ],
      nights: ['2'],
      counts: ['3'],
      totals: ['12.50'],
      ops: ['open', 'back', 'text'],
    },
    {
      name: 'the order given is kept (newest arrival first)',
      bookings: [
        booking('late', { check_in: '2025-09-01', check_out: '2025-09-02' }),
        booking('early', { check_in: '2025-02-01', check_out: '2025-02-02' }),
      ],
      nights: ['2'],
      counts: ['2'],
      totals: ['200.00'],
      ops: ['late', 'early'],
    },
  ])('$name', ({ bookings, nights, counts, totals, ops }) => {
    const doc = buildAnnualXbrl({ year: 2025, fiscal, units: [unit('u1', 'a1')], bookings, now: NOW });
    expect(values(doc, 'DiasOcupacion')).toEqual(nights);
    expect(values(doc, 'NumOperaciones')).toEqual(counts);
    expect(values(doc, 'ImporteTotal')).toEqual(totals);
    expect([...doc.matchAll(/<vuda:Operacion id="([^"]*)">/g)].map((m) => m[1])).toEqual(ops);
    expect(doc).not.toMatch(/NaN|>-\d/);
    if (ops.length === 0) {
      expect(doc.endsWith('</vuda:FechaGeneracion>\n  </vuda:InformeAnual>\n</xbrl>')).toBe(true);
    }
    xmllint(doc);
  });

  it('writes "PENDIENTE" without a code, and empty texts for a missing traveller or phone', () => {
    const doc = buildAnnualXbrl({
      year: 2025,
      fiscal: { ...fiscal, telefono: null },
      units: [unit('u1', 'a1')],
      bookings: [booking('b1', { traveler_id: null })],
      now: NOW,
    });
    expect(values(doc, 'IdentificadorRegistral')).toEqual(['PENDIENTE']);
    expect(values(doc, 'HuespedRef')).toEqual(['']);
    expect(values(doc, 'Telefono')).toEqual(['']);
  });
});
