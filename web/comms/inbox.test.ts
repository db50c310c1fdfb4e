import { describe, expect, test } from 'vitest';
import {
  accountFor,
  coalescing,
  countVariables,
  fillTemplate,
  filterRows,
  joinRows,
  propertyBadge,
  rowName,
  suggestReplies,
  templateMetadata,
  timeLabel,
  type InboxRow,
  type InboxTraveler,
} from './inbox';
import type { CommunicationAccount } from './store';
import { conversation } from './test-kit';
import { whatsAppChannelProvider } from './whatsapp';

const guest = (id: string, nombre: string | null, apellidos: string | null = null) =>
  ({ id, nombre, apellidos }) as unknown as InboxTraveler;

describe('the list', () => {
  const rows = joinRows(
    [
      conversation('c1', 't1', { subject: 'Reserva de agosto', property_id: 'p1' }),
      conversation('c2', 't2', { subject: null }),
      conversation('c3', 't3', { subject: 'Chat WhatsApp' }),
      conversation('c4', 'gone', { subject: 'Sin huésped', property_id: 'nowhere' }),
    ],
    [guest('t1', 'Lucía', 'Martín Ortega'), guest('t2', 'JOSÉ', null), guest('t3', null, 'Ruiz')],
    [{ id: 'p1', name: 'Casa Azul del Puerto' } as InboxRow['property'] & object],
  );
  const ids = (search: string) => filterRows(rows, search).map((r) => r.conversation.id);

  test.each([
    ['', ['c1', 'c2', 'c3', 'c4']],
    ['lucía', ['c1']],
    ['ORTEGA', ['c1']],
    ['josé', ['c2']],
    ['ruiz', ['c3']],
    ['agosto', ['c1']],
    ['whatsapp', ['c3']],
    ['huésped', ['c4']],
    ['nadie', []],
  ])('search %j finds %j', (search, expected) => {
    expect(ids(search)).toEqual(expected);
  });

  test('joins each conversation with what exists and names it', () => {
    expect(rows.map((r) => [r.traveler?.id ?? null, r.property?.id ?? null])).toEqual([
      ['t1', 'p1'],
      ['t2', null],
      ['t3', null],
      [null, null],
    ]);
    // a guest without a first name falls back to the subject, even with a surname
    expect(rows.map(rowName)).toEqual(['Lucía Martín Ortega', 'JOSÉ', 'Chat WhatsApp', 'Sin huésped']);
  });

  test.each([
    ['Casa Azul del Puerto', 'Casa Azul ...'],
    ['Loft', 'Loft...'],
    ['', '...'],
  ])('the property badge of %j is %j', (name, badge) => {
    expect(propertyBadge(name)).toBe(badge);
  });
});

describe('time labels', () => {
  // 23:30 UTC on 5 March is already 6 March in Madrid (UTC+1) but still 5 March in New York.
  const stamp = Date.UTC(2026, 2, 5, 23, 30);
  test.each([
    ['Europe/Madrid', Date.UTC(2026, 2, 6, 8, 0), '00:30'],
    ['America/New_York', Date.UTC(2026, 2, 6, 8, 0), '05/03'],
    ['Europe/Madrid', Date.UTC(2026, 2, 6, 3, 0), '00:30'],
    ['America/New_York', Date.UTC(2026, 2, 6, 3, 0), '18:30'],
    ['Europe/Madrid', Date.UTC(2026, 2, 5, 22, 0), '06/03'],
    ['Europe/Madrid', Date.UTC(2026, 11, 31, 8, 0), '06/03'],
  ])('in %s, seen at %d, reads %j', (zone, now, label) => {
    expect(timeLabel(stamp, now, zone)).toBe(label);
  });

  test('hours and minutes keep two digits', () => {
    const early = Date.UTC(2026, 0, 2, 7, 5);
    expect(timeLabel(early, early + 60_000, 'UTC')).toBe('07:05');
  });
});

describe('WhatsApp templates', () => {
  const [confirmation, instructions, hello] = whatsAppChannelProvider
    .getTemplates()
    .map((t) => t.components[0]!.text);

  test('one variable per "{{"', () => {
    expect([confirmation, instructions, hello].map((t) => countVariables(t!))).toEqual([3, 3, 0]);
    expect(countVariables('{{1}} y {{ suelto')).toBe(2);
  });

  test.each([
    [['Ana', 'Casa Azul', ''], 'Hola Ana, tu reserva en Casa Azul está confirmada. Fechas: {{3}}.'],
    [['', 'Casa Azul', '1-5 mayo'], 'Hola {{1}}, tu reserva en Casa Azul está confirmada. Fechas: 1-5 mayo.'],
    [['$&', '{{2}}', 'x'], 'Hola $&, tu reserva en {{2}} está confirmada. Fechas: x.'],
  ])('values %j fill booking_confirmation', (values, body) => {
    expect(fillTemplate(confirmation!, values)).toBe(body);
  });

  test('the metadata carries name, language and one text parameter per value, in order', () => {
    const template = whatsAppChannelProvider.getTemplates()[0]!;
    expect(JSON.parse(templateMetadata(template, ['Ana', 'Casa', '']))).toEqual({
      name: 'booking_confirmation',
      language: 'es',
      components: [
        {
          type: 'body',
          parameters: [
            { type: 'text', text: 'Ana' },
            { type: 'text', text: 'Casa' },
            { type: 'text', text: '' },
          ],
        },
      ],
    });
  });
});

test('the sending account is the first active one of the channel, else "default"', () => {
  const acc = (id: string, type: string, is_active = true) =>
    ({ id, type, is_active, name: id, config_json: '', created_at: 0 }) as CommunicationAccount;
  const accounts = [acc('m0', 'EMAIL', false), acc('m1', 'EMAIL'), acc('m2', 'EMAIL'), acc('w1', 'WHATSAPP')];
  expect(['EMAIL', 'WHATSAPP', 'SMS', 'AIRBNB'].map((c) => accountFor(accounts, c))).toEqual([
    'm1',
    'w1',
    'default',
    'default',
  ]);
});

describe('reply suggestions', () => {
  test.each([
    [
      '¿Cuál es la clave del WiFi?',
      'Ana',
      'K3y8abcd',
      'Directo',
      'Hola Ana, la red es "VarneloGuest" y la clave: "K3y8abcd".',
    ],
    [
      'No me va INTERNET',
      null,
      'K3y8abcd',
      'Directo',
      'Hola Huésped, la red es "VarneloGuest" y la clave: "K3y8abcd".',
    ],
    // no key for the flat: the Wi-Fi row is passed over and the next match wins
    [
      'La clave de entrar, ¿a qué hora?',
      'Ana',
      null,
      'Estándar',
      'La hora de entrada es a partir de las 15:00. Las llaves están en la caja de seguridad.',
    ],
    ['¿Y la clave?', 'Ana', '', 'Saludo', 'Hola Ana, ¿en qué puedo ayudarte hoy?'],
    // the first matching row wins over later ones
    [
      'Gracias, ¿a qué hora es el check-in?',
      'Ana',
      'K3y8abcd',
      'Estándar',
      'La hora de entrada es a partir de las 15:00. Las llaves están en la caja de seguridad.',
    ],
    ['¡Muchas GRACIAS!', 'Ana', 'K3y8abcd', 'Cortés', '¡A vosotros! Disfrutad de la estancia.'],
    ['', '', 'K3y8abcd', 'Saludo', 'Hola Huésped, ¿en qué puedo ayudarte hoy?'],
    [null, 'Pau', null, 'Saludo', 'Hola Pau, ¿en qué puedo ayudarte hoy?'],
  ])('%j from %j (key %j) → %s', (body, name, key, tone, text) => {
    const [first] = suggestReplies(body, name, key);
    expect(first).toEqual({ tone, text });
  });

  test('each row offers its two tones', () => {
    const tones = (body: string) => suggestReplies(body, 'Ana', 'K3y8abcd').map((s) => s.tone);
    expect([tones('wifi'), tones('llegada'), tones('gracias'), tones('hola')]).toEqual([
      ['Directo', 'Formal'],
      ['Estándar', 'Amigable'],
      ['Cortés', 'Cierre'],
      ['Saludo', 'Confirmación'],
    ]);
    expect(suggestReplies('wifi', 'Ana', 'K3y8abcd')[1].text).toBe(
      'Estimado/a Ana, le informo que la clave del WiFi es "K3y8abcd". ¿Necesita algo más?',
    );
  });
});

describe('the coalescing reload', () => {
  function gated() {
    const gates: (() => void)[] = [];
    let started = 0;
    const load = () =>
      new Promise<void>((resolve) => {
        started++;
        gates.push(resolve);
      });
    return { load, gates, started: () => started };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  test('signals during a load cause exactly one more load after it', async () => {
    const { load, gates, started } = gated();
    const reload = coalescing(load);
    const first = reload();
    const during = [reload(), reload(), reload(), reload()];
    await flush();
    expect(started()).toBe(1);
    gates[0]!();
    await first;
    await flush();
    expect(started()).toBe(2);
    gates[1]!();
    await Promise.all(during);
    expect(started()).toBe(2);
    // idle again: the next signal loads at once
    void reload();
    expect(started()).toBe(3);
    gates[2]!();
  });

  test('a failed load does not stop the next one', async () => {
    let calls = 0;
    const reload = coalescing(async () => {
      calls++;
      if (calls === 1) throw new Error('locked');
    });
    await reload();
    await reload();
    expect(calls).toBe(2);
  });
});
