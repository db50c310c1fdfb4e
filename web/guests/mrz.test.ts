import { describe, expect, it } from 'vitest';
import { mrzDateToIso, parseDocumentText } from './mrz';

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
  '8001014F3106028ESP<<<<<<<<<<<1',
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
      'O for 0 in the number and the birth date',
      ['P<UTOERIKSSON<<ANNA<MARIA', 'L8989O2C36UTO74O8122F1204159ZE184226B<<<<<10'],
      { documento: 'L898902C3', fecha_nacimiento: '1974-08-12' },
    ],
    [
      'I, S and B for 1, 5 and 8 in dates',
      ['P<UTOERIKSSON<<ANNA<MARIA', 'L898902C36UTO74O8I22FI2O4I59ZE184226B<<<<<10'],
      { fecha_nacimiento: '1974-08-12', fecha_caducidad: '2012-04-15' },
    ],
    [
      '8 for B in a support number: the check digit chooses',
      ['IDESP8AA0005895<<<<<<<<<<<<<<<', DNI[1]!, DNI[2]!],
      { documento: 'BAA000589' },
    ],
    [
      'S for 5 in a DNI number',
      ['IDESPBAA00058959999S999R<<<<<<', DNI[1]!, DNI[2]!],
      { documento: '99995999R' },
    ],
    [
      '0 for O in a name and a nationality',
      ['P<UT0ERIKSS0N<<ANNA<MARIA', TD3[1]!],
      { apellidos: 'ERIKSSON', nacionalidad: 'UTO' },
    ],
  ])('%s', (_name, zone, expected) => {
    expect(read(lines(...zone))).toMatchObject(expected);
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
      '6408125F2702283D<<<<<<<<<<<<<4',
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
    ['a passport: its issuing state', [TD3[0]!, 'L898902C36NLD7408122F1204159ZE184226B<<<<<10'], 'UTO'],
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
    ['990101', true, '2099-01-01'],
    ['261231', true, '2026-12-31'],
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
