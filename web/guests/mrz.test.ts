import { describe, expect, it } from 'vitest';
import { REVIEW_NOTES, mrzDateToIso, parseDocumentText } from './mrz';

const TODAY = new Date(2026, 5, 1);
const read = (text: string) => parseDocumentText(text, TODAY);
const lines = (...l: string[]) => l.join('\n');

const TD3 = ['P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<', 'L898902C36UTO7408122F1204159ZE184226B<<<<<10'];
const TD2 = ['I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<', 'D231458907UTO7408122F1204159<<<<<<<6'];
const TD1 = [
  'I<UTOD231458907<<<<<<<<<<<<<<<',
  '7408122F1204159UTO<<<<<<<<<<<6',
  'ERIKSSON<<ANNA<MARIA<<<<<<<<<<',
];
const DNI = [
  'IDESPBAA000589599999999R<<<<<<',
  '8001014F3106028ESP<<<<<<<<<<<9',
  'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
];
const ANNA = { apellidos: 'ERIKSSON', nombre: 'ANNA MARIA', fecha_nacimiento: '1974-08-12', sexo: 'F' };

describe('zone layouts, every field by its position', () => {
  it.each([
    [
      'passport (2 × 44)',
      TD3,
      {
        ...ANNA,
        documento: 'L898902C3',
        tipo_documento: 'PASAPORTE',
        nacionalidad: 'UTO',
        fecha_caducidad: '2012-04-15',
      },
    ],
    [
      'card (2 × 36)',
      TD2,
      {
        ...ANNA,
        documento: 'D23145890',
        tipo_documento: 'DNI',
        nacionalidad: 'UTO',
        fecha_caducidad: '2012-04-15',
      },
    ],
    [
      'card (3 × 30)',
      TD1,
      {
        ...ANNA,
        documento: 'D23145890',
        tipo_documento: 'DNI',
        nacionalidad: 'UTO',
        fecha_caducidad: '2012-04-15',
      },
    ],
    [
      'zone below other printed text',
      ['REINO DE UTOPIA', 'Apellidos / Surname: ERIKSSON', ...TD1],
      { ...ANNA, documento: 'D23145890', tipo_documento: 'DNI' },
    ],
  ])('%s', (_name, zone, expected) => {
    const text = lines(...zone);
    expect(read(text)).toEqual({
      raw_text: text,
      ...expected,
      ...('nacionalidad' in expected ? {} : { nacionalidad: 'UTO', fecha_caducidad: '2012-04-15' }),
    });
  });
});

describe('normalising a zone line first', () => {
  it.each([
    ['lower case', TD3.map((l) => l.toLowerCase())],
    [
      'spaces inside',
      ['P<UTO ERIKSSON<<ANNA <MARIA<<<<<<<<<<<<<<<<<<<', 'L898902C3 6UTO7408122F 1204159ZE184226B<<<<<10'],
    ],
    [
      '« for <<, fillers lost at the end',
      ['P<UTOERIKSSON«ANNA<MARIA', 'L898902C36UTO7408122F1204159ZE184226B'],
    ],
  ])('%s', (_name, zone) => {
    expect(read(lines(...zone))).toMatchObject({ ...ANNA, documento: 'L898902C3', nacionalidad: 'UTO' });
  });
});

describe('look-alike characters', () => {
  it.each([
    [
      'O for 0 in the birth date; in the number three readings pass, so it stays as read, marked',
      ['P<UTOERIKSSON<<ANNA<MARIA', 'L8989O2C36UTO74O8122F1204159ZE184226B<<<<<10'],
      {
        documento: 'L8989O2C3',
        fecha_nacimiento: '1974-08-12',
        revisar: { documento: REVIEW_NOTES.check },
      },
    ],
    [
      'I, S, B, Z and G for 1, 5, 8, 2 and 6 in dates',
      ['P<UTOERIKSSON<<ANNA<MARIA', 'L898902C36UTO74O8IZZFIZO4I59ZE184226B<<<<<10'],
      { fecha_nacimiento: '1974-08-12', fecha_caducidad: '2012-04-15' },
    ],
    [
      '8 for B in a support number: eight readings pass, so it stays as read, marked',
      ['IDESP8AA0005895<<<<<<<<<<<<<<<', DNI[1]!, DNI[2]!],
      { documento: '8AA000589', revisar: { documento: REVIEW_NOTES.check } },
    ],
    [
      'S for 5 in a DNI number: the control letter proves the one reading',
      ['IDESPBAA00058951234S678Z<<<<<<', '8001014F3106028ESP<<<<<<<<<<<5', DNI[2]!],
      { documento: '12345678Z' },
    ],
    [
      // the overall check fails: nothing proves the zone, only the number in it is taken
      'T heading a card that its check digits do not prove',
      ['TDESPBAA000589599999999R<<<<<<', '8001014F3106028ESP<<<<<<<<<<<1', DNI[2]!],
      { documento: '99999999R', nombre: '', fecha_nacimiento: '' },
    ],
    [
      '0 for O in a name and a nationality',
      ['P<UT0ERIKSS0N<<ANNA<MARIA', TD3[1]!],
      { apellidos: 'ERIKSSON', nacionalidad: 'UTO' },
    ],
  ])('%s', (_name, zone, expected) => {
    expect(read(lines(...zone))).toMatchObject(expected);
  });

  // every check digit proves these readings: nothing is left to review
  it.each([
    [
      'l and | for 1 where only a digit stands',
      [DNI[0]!, '800l0l4F3|06028ESP<<<<<<<<<<<9', DNI[2]!],
      { fecha_nacimiento: '1980-01-01', fecha_caducidad: '2031-06-02' },
    ],
    [
      'T for I heading a card whose check digits all pass',
      ['TDESPBAA000589599999999R<<<<<<', DNI[1]!, DNI[2]!],
      {
        tipo_documento: 'DNI',
        documento: '99999999R',
        nombre: 'CARMEN',
        apellidos: 'ESPANOLA ESPANOLA',
      },
    ],
  ])('%s', (_name, zone, expected) => {
    const out = read(lines(...zone));
    expect(out).toMatchObject(expected);
    expect(out.revisar).toBeUndefined();
  });

  it.each([
    ['a month 13', '7413122F'],
    ['a 31 April', '7404312F'],
    ['letters that are no digit', '74AB122F'],
  ])('a date field holding %s gives ""', (_name, birth) => {
    const out = read(lines(TD3[0]!, `L898902C36UTO${birth}1204159ZE184226B<<<<<10`));
    expect(out.fecha_nacimiento).toBe('');
    expect(out.fecha_caducidad).toBe('2012-04-15');
  });
});

describe('Spanish identity card', () => {
  it('the number is the DNI number of the optional field, not the support number', () => {
    expect(read(lines(...DNI))).toEqual({
      raw_text: lines(...DNI),
      nombre: 'CARMEN',
      apellidos: 'ESPANOLA ESPANOLA',
      documento: '99999999R',
      tipo_documento: 'DNI',
      fecha_nacimiento: '1980-01-01',
      sexo: 'F',
      fecha_caducidad: '2031-06-02',
      nacionalidad: 'ESP',
    });
  });

  it('the support number only when no DNI number is there', () => {
    expect(read(lines('IDESPBAA0005895<<<<<<<<<<<<<<<', DNI[1]!, DNI[2]!)).documento).toBe('BAA000589');
  });
});

describe('nationality', () => {
  const german = {
    passport: ['P<D<<MUSTERMANN<<ERIKA<<<<<<<<<<<<<<<<<<<<<', 'C01X00T478D<<6408125F2702283<<<<<<<<<<<<<<<4'],
    card: [
      'IDD<<L8A8C9A2C0<<<<<<<<<<<<<<<',
      '6408125F2702283D<<<<<<<<<<<<<0',
      'MUSTERMANN<<ERIKA<<<<<<<<<<<<<',
    ],
  };
  it.each([
    [
      'a card: its nationality field',
      ['I<UTOD231458907<<<<<<<<<<<<<<<', '7408122F1204159NLD<<<<<<<<<<<6', TD1[2]!],
      'NLD',
    ],
    ['a two-line card: its nationality field', [TD2[0]!, 'D231458907NLD7408122F1204159<<<<<<<6'], 'NLD'],
    // the nationality field is outside the composite check: the specimen's zone still verifies
    ['a passport: its nationality field', [TD3[0]!, 'L898902C36NLD7408122F1204159ZE184226B<<<<<10'], 'NLD'],
    ['a German passport: D as DEU', german.passport, 'DEU'],
    ['a German card: D as DEU', german.card, 'DEU'],
  ])('%s', (_name, zone, code) => {
    expect(read(lines(...zone)).nacionalidad).toBe(code);
  });

  it('names come from the name line even when a code line has no six digits in a row', () => {
    expect(read(lines(...german.card))).toMatchObject({
      apellidos: 'MUSTERMANN',
      nombre: 'ERIKA',
      documento: 'L8A8C9A2C',
      fecha_nacimiento: '1964-08-12',
      fecha_caducidad: '2027-02-28',
    });
  });
});

describe('dates', () => {
  it.each([
    ['050312', false, '2005-03-12'],
    ['260601', false, '2026-06-01'],
    // after today: the previous century
    ['260602', false, '1926-06-02'],
    ['261231', false, '1926-12-31'],
    ['270101', false, '1927-01-01'],
    ['261231', true, '2026-12-31'],
    // an expiry more than twenty years ahead is of the previous century: expired
    ['460601', true, '2046-06-01'],
    ['460602', true, '1946-06-02'],
    ['950712', true, '1995-07-12'],
    ['990101', true, '1999-01-01'],
    ['05031', false, ''],
    ['000229', false, '2000-02-29'],
    ['010229', false, ''],
  ])('%s (expiry %s) → "%s"', (field, expiry, iso) => {
    expect(mrzDateToIso(field, expiry, TODAY)).toBe(iso);
  });
});

describe('the number fallback and what reads no zone', () => {
  it.each([
    [
      'a zone line alone',
      'ERIKSSON<<ANNA<MARIA<<<<<<<<<<\nnada más',
      { tipo_documento: 'OTRO', apellidos: '' },
    ],
    ['lines of five characters', 'P<<AB\n<<<<<\n' + TD3[1]!, { tipo_documento: 'OTRO', documento: '' }],
    [
      'a visa ("V") reads no field',
      lines('V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<', TD3[1]!),
      { tipo_documento: 'OTRO', nombre: '', documento: '' },
    ],
    [
      'a passport without given names',
      lines('P<UTOERIKSSON<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<', TD3[1]!),
      { apellidos: 'ERIKSSON', nombre: '' },
    ],
    [
      'a DNI number in the text',
      'DOCUMENTO NACIONAL\nNúm 12345678 Z\n',
      { documento: '12345678Z', tipo_documento: 'DNI' },
    ],
    [
      'an NIE wins over a DNI number',
      '12345678-Z y también X-1234567-L',
      { documento: 'X1234567L', tipo_documento: 'DNI' },
    ],
    ['lower case matches no number', '12345678z x1234567l', { documento: '', tipo_documento: 'OTRO' }],
    [
      'a passport zone without number',
      lines(TD3[0]!, '<<<<<<<<<<UTO7408122F1204159<<<<<<<<<<<<<<<<', 'NIE Y1234567X'),
      { documento: 'Y1234567X', tipo_documento: 'DNI', apellidos: 'ERIKSSON' },
    ],
    [
      'a picture without text',
      '',
      {
        nombre: '',
        apellidos: '',
        documento: '',
        fecha_nacimiento: '',
        tipo_documento: 'OTRO',
        raw_text: '',
      },
    ],
  ])('%s', (_name, text, expected) => {
    expect(read(text)).toMatchObject(expected);
  });

  it('fields a zone does not give are absent', () => {
    expect(Object.keys(read('12345678Z'))).toEqual([
      'nombre',
      'apellidos',
      'documento',
      'tipo_documento',
      'fecha_nacimiento',
      'raw_text',
    ]);
  });
});

// Zones written from the published specimens (ICAO 9303 Parts 4–6, the Spanish DNI and TIE
// cards) with their check digits computed, then damaged the ways OCR damages them.
describe('specimen zones: clean, garbled, long numbers, lost fillers, wrong checks', () => {
  const TD1_LONG = ['I<UTOD23145890<7349<<<<<<<<<<<', TD1[1]!, TD1[2]!];
  const TD2_LONG = [TD2[0]!, 'D23145890<UTO7408122F12041597349<<<2'];
  const TIE = [
    'IRESPE123456782X1234567L<<<<<<',
    '8503150M3001019MAR<<<<<<<<<<<0',
    'EL<AMRANI<<YOUSSEF<<<<<<<<<<<<',
  ];
  const GERMAN_PASSPORT = [
    'P<D<<MUSTERMANN<<ERIKA<<<<<<<<<<<<<<<<<<<<<<',
    'C01X00T478D<<6408125F2702283<<<<<<<<<<<<<<<4',
  ];
  const SHORT_NUMBER = [TD3[0]!, 'AB1234<<<1UTO7408122F1204159<<<<<<<<<<<<<<<8'];
  // a zone the check digits prove leaves nothing to review
  const noReview = { revisar: undefined };

  it.each([
    // ICAO 9303 Part 5 / Part 6: the number's other characters and check digit open the
    // optional data, position 15 (10 on two-line cards) holding "<"
    ['a card number of twelve characters (3 × 30)', TD1_LONG, { documento: 'D23145890734', ...noReview }],
    ['a card number of twelve characters (2 × 36)', TD2_LONG, { documento: 'D23145890734', ...noReview }],
    [
      'a foreigner card (TIE): the NIE of the optional data, the holder’s nationality',
      TIE,
      {
        documento: 'X1234567L',
        tipo_documento: 'DNI',
        nacionalidad: 'MAR',
        apellidos: 'EL AMRANI',
        nombre: 'YOUSSEF',
        sexo: 'M',
        fecha_nacimiento: '1985-03-15',
        ...noReview,
      },
    ],
    [
      'a number whose every character is a look-alike stays as read when it verifies',
      ['I<UTOD231458907<<<<<<<<<<<<<<<', TD1[1]!, TD1[2]!],
      { documento: 'D23145890', ...noReview },
    ],
    [
      'O for 0 in a number where only one reading passes: repaired',
      [GERMAN_PASSPORT[0]!, 'CO1X00T478D<<6408125F2702283<<<<<<<<<<<<<<<4'],
      { documento: 'C01X00T47', nacionalidad: 'DEU', ...noReview },
    ],
    [
      'a DNI number with a wrong letter: the support number, marked',
      ['IDESPBAA000589599999999T<<<<<<', DNI[1]!, DNI[2]!],
      { documento: 'BAA000589', revisar: expect.objectContaining({ documento: REVIEW_NOTES.support }) },
    ],
    [
      'an NIE with a wrong letter: the support number, marked',
      ['IRESPE123456782X1234567M<<<<<<', TIE[1]!, TIE[2]!],
      { documento: 'E12345678', revisar: expect.objectContaining({ documento: REVIEW_NOTES.support }) },
    ],
    [
      'a passport line one filler short in its personal number',
      [TD3[0]!, 'L898902C36UTO7408122F1204159ZE184226B<<<<10'],
      { documento: 'L898902C3', fecha_nacimiento: '1974-08-12', fecha_caducidad: '2012-04-15', ...noReview },
    ],
    [
      'a short number one filler short: the check digit is not glued on',
      [TD3[0]!, 'AB1234<<1UTO7408122F1204159<<<<<<<<<<<<<<<8'],
      { documento: 'AB1234', fecha_nacimiento: '1974-08-12', nacionalidad: 'UTO', ...noReview },
    ],
    [
      'a passport number whose check digit reads "<" does not run on into the personal number',
      [TD3[0]!, 'L898902C3<UTO7408122F1204159ZE184226B<<<<<10'],
      { documento: 'L898902C3', revisar: { documento: REVIEW_NOTES.check } },
    ],
    [
      'a card line one filler short',
      ['I<UTOD231458907<<<<<<<<<<<<<<', TD1[1]!, TD1[2]!],
      { documento: 'D23145890', fecha_nacimiento: '1974-08-12', ...noReview },
    ],
    [
      'a DNI line cut off after the DNI number',
      ['IDESPBAA000589599999999R', DNI[1]!, DNI[2]!],
      { documento: '99999999R', nacionalidad: 'ESP', ...noReview },
    ],
    [
      'a passport line cut off before its expiry check digit: the expiry is marked',
      [TD3[0]!, 'L898902C36UTO7408122F120415'],
      {
        documento: 'L898902C3',
        fecha_nacimiento: '1974-08-12',
        fecha_caducidad: '2012-04-15',
        revisar: { fecha_caducidad: REVIEW_NOTES.unchecked },
      },
    ],
    [
      'a wrong birth-date check digit: the date shown, marked',
      [TD3[0]!, 'L898902C36UTO7408127F1204159ZE184226B<<<<<10'],
      {
        documento: 'L898902C3',
        fecha_nacimiento: '1974-08-12',
        revisar: { fecha_nacimiento: REVIEW_NOTES.check },
      },
    ],
    [
      'a wrong composite check digit: every field it covers is marked',
      [TD3[0]!, 'L898902C36UTO7408122F1204159ZE184226B<<<<<13'],
      {
        documento: 'L898902C3',
        revisar: {
          documento: REVIEW_NOTES.composite,
          fecha_nacimiento: REVIEW_NOTES.composite,
          fecha_caducidad: REVIEW_NOTES.composite,
        },
      },
    ],
    [
      'a wrong number check digit: the number as read, marked',
      [...SHORT_NUMBER.slice(0, 1), 'AB1234<<<7UTO7408122F1204159<<<<<<<<<<<<<<<8'],
      { documento: 'AB1234', revisar: expect.objectContaining({ documento: REVIEW_NOTES.check }) },
    ],
    [
      'an unreadable birth date: empty, marked',
      [TD3[0]!, 'L898902C36UTO74?8122F1204159ZE184226B<<<<<10'.replace('?', 'K')],
      { fecha_nacimiento: '', revisar: expect.objectContaining({ fecha_nacimiento: REVIEW_NOTES.date }) },
    ],
  ])('%s', (_name, zone, expected: Record<string, unknown>) => {
    const { revisar, ...fields } = expected;
    const out = read(lines(...zone));
    expect(out).toMatchObject(fields);
    expect(out.revisar).toEqual(revisar);
  });

  it.each([
    [
      'a passport line one digit short in its birth date',
      [TD3[0]!, 'L898902C36UTO740822F1204159ZE184226B<<<<<10'],
    ],
    ['a card line cut off inside its number', ['I<UTOD2314', TD1[1]!, TD1[2]!]],
    // "31458907U" of the zone is no DNI number: a check digit and a nationality run into it
    ['a two-line card one digit short in its birth date', [TD2[0]!, 'D231458907UTO740812F1204159<<<<<<<6']],
  ])('%s: no alignment is proven, the zone is not read, the number search still runs', (_name, zone) => {
    expect(read(lines(...zone))).toMatchObject({ tipo_documento: 'OTRO', apellidos: '', documento: '' });
    expect(read(lines(...zone, 'DNI 12345678Z'))).toMatchObject({
      tipo_documento: 'DNI',
      documento: '12345678Z',
      apellidos: '',
      fecha_nacimiento: '',
    });
  });

  it('a number found in the text with a wrong control letter is marked', () => {
    expect(read('Núm 12345678 A')).toMatchObject({
      documento: '12345678A',
      revisar: { documento: REVIEW_NOTES.letter },
    });
  });

  it.each([
    [
      'stateless holder of a United Nations document',
      ['P<UNOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<', 'L898902C36XXA7408122F1204159<<<<<<<<<<<<<<<8'],
      'XXA',
    ],
    [
      'unreadable nationality of a state’s passport: the issuing state',
      [TD3[0]!, 'L898902C36<<<7408122F1204159ZE184226B<<<<<10'],
      'UTO',
    ],
    [
      'unreadable nationality of a United Nations document: none',
      ['P<UNOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<', 'L898902C36<<<7408122F1204159<<<<<<<<<<<<<<<8'],
      undefined,
    ],
    ['0 for O in a nationality field', [TD3[0]!, 'L898902C36UT07408122F1204159ZE184226B<<<<<10'], 'UTO'],
  ])('nationality: %s', (_name, zone, code) => {
    expect(read(lines(...zone)).nacionalidad).toBe(code);
  });
});

// Cards of twelve characters: the check digit of the whole number, or of all of it as the
// zone writes it, the filler of position 15 included.
const LONG_CARDS = {
  'Belgian, over the number': ['I<BEL590123457<8439<<<<<<<<<<<', '7408122F1204159BEL<<<<<<<<<<<4'],
  'Belgian, filler included': ['I<BEL590123457<8437<<<<<<<<<<<', '7408122F1204159BEL<<<<<<<<<<<8'],
  'Portuguese, over the number': ['I<PRT123456780<ZZ42<<<<<<<<<<<', '7408122F1204159PRT<<<<<<<<<<<2'],
  'Portuguese, filler included': ['I<PRT123456780<ZZ46<<<<<<<<<<<', '7408122F1204159PRT<<<<<<<<<<<4'],
};
const NAME_LINE = 'ERIKSSON<<ANNA<MARIA<<<<<<<<<<';

describe('long card numbers and cut-off lines', () => {
  it.each(Object.entries(LONG_CARDS))('%s: the number as read, nothing to review', (name, zone) => {
    const out = read(lines(...zone, NAME_LINE));
    expect(out).toMatchObject({
      documento: name.startsWith('Belgian') ? '590123457843' : '123456780ZZ4',
      tipo_documento: 'DNI',
      fecha_nacimiento: '1974-08-12',
      sexo: 'F',
    });
    expect(out.revisar).toBeUndefined();
  });

  it('a long number whose check digit fits neither way is marked', () => {
    const out = read(lines('I<BEL590123457<8435<<<<<<<<<<<', '7408122F1204159BEL<<<<<<<<<<<4', NAME_LINE));
    expect(out.revisar?.documento).toEqual(expect.any(String));
  });

  it.each([
    [20, undefined],
    [21, 'F'],
    [24, 'F'],
  ])('a passport line cut after %i characters: nothing past the cut is read as a value', (length, sexo) => {
    const out = read(lines(TD3[0]!, TD3[1]!.slice(0, length)));
    expect(out).toMatchObject({ documento: 'L898902C3', fecha_nacimiento: '1974-08-12' });
    expect([out.sexo, out.revisar?.sexo]).toEqual(sexo ? [sexo, undefined] : [undefined, REVIEW_NOTES.cut]);
    expect([out.fecha_caducidad, out.revisar?.fecha_caducidad]).toEqual([undefined, expect.any(String)]);
  });
});

describe('damage never turns into a wrong value shown as read', () => {
  const SPECIMENS: Record<string, string[]> = {
    passport: TD3,
    'two-line card': TD2,
    card: TD1,
    'long card number': ['I<UTOD23145890<7349<<<<<<<<<<<', TD1[1]!, TD1[2]!],
    'long card number, check digit over the filler too': [
      ...LONG_CARDS['Belgian, filler included'],
      NAME_LINE,
    ],
    DNI,
    TIE: [
      'IRESPE123456782X1234567L<<<<<<',
      '8503150M3001019MAR<<<<<<<<<<<0',
      'EL<AMRANI<<YOUSSEF<<<<<<<<<<<<',
    ],
  };
  const CODE_LINES = (zone: string[]) => (zone.length === 3 ? [0, 1] : [1]);
  const FIELDS = ['documento', 'fecha_nacimiento', 'nacionalidad', 'fecha_caducidad'] as const;
  const LOOK_ALIKE: Record<string, string> = {
    '0': 'O',
    O: '0',
    '1': 'I',
    I: '1',
    '5': 'S',
    S: '5',
    '8': 'B',
    B: '8',
    '2': 'Z',
    Z: '2',
    '6': 'G',
    G: '6',
  };

  /** Every copy of the zone with one character of a code line changed by `damage`. */
  function damaged(zone: string[], damage: (line: string, i: number) => string | null) {
    return CODE_LINES(zone).flatMap((n) =>
      [...zone[n]!].flatMap((_, i) => {
        const line = damage(zone[n]!, i);
        return line === null ? [] : [zone.map((l, k) => (k === n ? line : l))];
      }),
    );
  }

  it.each(Object.entries(SPECIMENS))(
    '%s: any one filler lost or doubled reads the same fields or no zone',
    (_name, zone) => {
      const clean = read(lines(...zone));
      const copies = [
        ...damaged(zone, (l, i) => (l[i] === '<' ? l.slice(0, i) + l.slice(i + 1) : null)),
        ...damaged(zone, (l, i) => (l[i] === '<' ? `${l.slice(0, i)}<${l.slice(i)}` : null)),
      ];
      expect(copies.length).toBeGreaterThan(3);
      for (const copy of copies) {
        const out = read(lines(...copy));
        // no zone read: at most the number search's own find
        if (!out.apellidos) expect(['', clean.documento]).toContain(out.documento);
        else for (const key of FIELDS) expect([key, out[key]]).toEqual([key, clean[key]]);
      }
    },
  );

  it.each(Object.entries(SPECIMENS))(
    '%s: a code line cut off anywhere shows no wrong value unmarked',
    (_name, zone) => {
      const clean = read(lines(...zone));
      for (const n of CODE_LINES(zone))
        for (let length = 6; length < zone[n]!.length; length++) {
          const out = read(lines(...zone.map((l, k) => (k === n ? l.slice(0, length) : l))));
          for (const key of ['documento', 'fecha_nacimiento'] as const)
            if (out[key] && out[key] !== clean[key])
              expect([length, key, out.revisar?.[key]]).toEqual([length, key, expect.any(String)]);
        }
    },
  );

  it.each(Object.entries(SPECIMENS))(
    '%s: any one look-alike gives the value, or the field marked for review',
    (_name, zone) => {
      const clean = read(lines(...zone));
      const copies = damaged(zone, (l, i) =>
        LOOK_ALIKE[l[i]!] ? l.slice(0, i) + LOOK_ALIKE[l[i]!] + l.slice(i + 1) : null,
      );
      expect(copies.length).toBeGreaterThan(3);
      for (const copy of copies) {
        const out = read(lines(...copy));
        for (const key of ['documento', 'fecha_nacimiento'] as const)
          if (out[key] !== clean[key]) expect([key, out.revisar?.[key]]).toEqual([key, expect.any(String)]);
      }
    },
  );
});

// Zones built field by field with the ICAO 9303 check digit (weights 7, 3, 1), one per fault
// seen on real documents.
const icao = (field: string) =>
  String(
    [...field].reduce((sum, c, i) => {
      const v = /\d/.test(c) ? Number(c) : /[A-Z]/.test(c) ? c.charCodeAt(0) - 55 : 0;
      return sum + v * [7, 3, 1][i % 3]!;
    }, 0) % 10,
  );
const fill = (text: string, width: number) => text.padEnd(width, '<');

function passport(o: { number: string; birth?: string; expiry?: string; personal?: string }): string[] {
  const number = fill(o.number, 9);
  const birth = o.birth ?? '740812';
  const expiry = o.expiry ?? '300415';
  const personal = fill(o.personal ?? '', 14);
  const pc = o.personal ? icao(personal) : '<';
  const checked = number + icao(number) + birth + icao(birth) + expiry + icao(expiry) + personal + pc;
  const line2 = `${number}${icao(number)}UTO${birth}${icao(birth)}F${expiry}${icao(expiry)}${personal}${pc}`;
  return [fill('P<UTOERIKSSON<<ANNA<MARIA', 44), line2 + icao(checked)];
}

function twoLineCard(number: string, birth = '740812', expiry = '300415'): string[] {
  const n = fill(number, 9);
  const optional = fill('', 7);
  const checked = n + icao(n) + birth + icao(birth) + expiry + icao(expiry) + optional;
  const line2 = `${n}${icao(n)}UTO${birth}${icao(birth)}F${expiry}${icao(expiry)}${optional}`;
  return [fill('I<UTOERIKSSON<<ANNA<MARIA', 36), line2 + icao(checked)];
}

/** The French card of 2 × 36: surname and office code on line 1, the rest on line 2. */
function frenchCard(surname: string, names: string, number: string, birth: string, sex: string): string[] {
  const line1 = `IDFRA${fill(surname, 25)}750123`;
  const line2 = `${number}${icao(number)}${fill(names, 14)}${birth}${icao(birth)}${sex}`;
  return [line1, line2 + icao(line1 + line2)];
}

/** The line with the character at `index` (from 0) put as `c`, or taken out when `c` is "". */
const at = (line: string, index: number, c: string) => line.slice(0, index) + c + line.slice(index + 1);
/** Another digit than the one standing there. */
const wrong = (digit: string) => String((Number(digit) + 3) % 10);

describe('documents as printed, built with their check digits', () => {
  const FRENCH = frenchCard('BERTHIER', 'CORINNE<<ANNE', '880692310285', '651206', 'F');
  const FRENCH_READ = {
    tipo_documento: 'DNI',
    apellidos: 'BERTHIER',
    nombre: 'CORINNE ANNE',
    documento: '880692310285',
    nacionalidad: 'FRA',
    fecha_nacimiento: '1965-12-06',
    sexo: 'F',
  };
  // the card gives no expiry: the one field left to write in
  const FRENCH_NOTES = { fecha_caducidad: REVIEW_NOTES.absent };
  const INNER = passport({ number: '123456<AA' });
  const PERSONAL = passport({ number: 'L898902C3', personal: 'ZE184226B' });
  const CARD = twoLineCard('D23145890');
  const ANNA_TD2 = {
    apellidos: 'ERIKSSON',
    nombre: 'ANNA MARIA',
    documento: 'D23145890',
    tipo_documento: 'DNI',
  };

  it.each<[string, string[], Record<string, unknown>, Record<string, string> | undefined]>([
    ['a French card, by its own positions', FRENCH, FRENCH_READ, FRENCH_NOTES],
    [
      'a French card whose surname lost a filler',
      [at(FRENCH[0]!, 20, ''), FRENCH[1]!],
      FRENCH_READ,
      FRENCH_NOTES,
    ],
    [
      'a French card with a wrong number check digit: the number marked, the rest read',
      [FRENCH[0]!, at(FRENCH[1]!, 12, wrong(FRENCH[1]![12]!))],
      FRENCH_READ,
      { documento: REVIEW_NOTES.check, ...FRENCH_NOTES },
    ],
    [
      'a passport expired in 1995',
      passport({ number: 'L898902C3', expiry: '950712' }),
      { documento: 'L898902C3', fecha_caducidad: '1995-07-12' },
      undefined,
    ],
    [
      'a passport number with a filler inside',
      INNER,
      { documento: '123456AA', fecha_nacimiento: '1974-08-12' },
      undefined,
    ],
    [
      'a passport number with a filler inside, its line one filler short',
      [INNER[0]!, at(INNER[1]!, 30, '')],
      { documento: '123456AA', fecha_nacimiento: '1974-08-12' },
      undefined,
    ],
    [
      'a two-line card with a wrong birth check digit',
      [CARD[0]!, at(CARD[1]!, 19, wrong(CARD[1]![19]!))],
      { ...ANNA_TD2, fecha_nacimiento: '1974-08-12', fecha_caducidad: '2030-04-15' },
      { fecha_nacimiento: REVIEW_NOTES.check },
    ],
    [
      'a two-line card one filler short with a wrong expiry check digit',
      [CARD[0]!, at(at(CARD[1]!, 27, wrong(CARD[1]![27]!)), 29, '')],
      { ...ANNA_TD2, fecha_nacimiento: '1974-08-12', fecha_caducidad: '2030-04-15', sexo: 'F' },
      { fecha_caducidad: REVIEW_NOTES.check },
    ],
    [
      'a passport line of 43 characters',
      [PERSONAL[0]!, at(PERSONAL[1]!, 40, '')],
      { documento: 'L898902C3', fecha_nacimiento: '1974-08-12', fecha_caducidad: '2030-04-15', sexo: 'F' },
      undefined,
    ],
    [
      'a passport line of 43 characters with a wrong number check digit',
      [PERSONAL[0]!, at(at(PERSONAL[1]!, 9, wrong(PERSONAL[1]![9]!)), 40, '')],
      { documento: 'L898902C3', fecha_nacimiento: '1974-08-12', nacionalidad: 'UTO' },
      { documento: REVIEW_NOTES.check },
    ],
  ])('%s', (_name, zone, fields, revisar) => {
    const out = read(lines(...zone));
    expect(out).toMatchObject(fields);
    expect(out.revisar).toEqual(revisar);
  });

  it('a French card whose long run of fillers the OCR read as small letters', () => {
    const out = read(lines('IDFRABERTHIER<<<<<<<<<<cceeeececcccccd', '8806923102858CORINNE<<<<<<<6512068F6'));
    expect(out).toMatchObject({ apellidos: 'BERTHIER', nacionalidad: 'FRA', documento: '880692310285' });
  });

  it('a French card never takes digits of its number for a nationality', () => {
    // the standard two-line layout would read characters 11–13 of line 2, "858", as "BSB"
    const out = read(lines('IDFRABERTHIER<<<<<<<<<<<<<<<<<<<<<<<', '8806923102858CORINNE<<<<<<<6512068F6'));
    expect(out).toMatchObject({ nacionalidad: 'FRA', documento: '880692310285', nombre: 'CORINNE' });
  });
});
