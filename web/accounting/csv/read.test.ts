import { describe, expect, test } from 'vitest';
import { FINANCIAL_CSV_FIELDS, TRAVELER_CSV_FIELDS } from './fields';
import { csvValue, mapCsvColumns, normalizeHeader, normalizeText, parseCsv, parseCsvRows } from './read';

describe('header names', () => {
  test.each([
    ['FECHA', 'FECHA'],
    ['fecha', 'FECHA'],
    ['Fécha ', 'FECHA'],
    ['\uFEFFFecha', 'FECHA'],
    ['Forma de pago', 'FORMA_DE_PAGO'],
    ['  Tipo   de\tpago ', 'TIPO_DE_PAGO'],
    ['Categoría', 'CATEGORIA'],
    ['Check-in', 'CHECKIN'],
    ['Nº', 'N'],
    ['Niños', 'NINOS'],
    ['"Importe (€)"', 'IMPORTE_'],
  ])('%j → %s', (header, expected) => {
    expect(normalizeHeader(header)).toBe(expected);
  });

  test('every alias is written as a header normalises, so each one can match', () => {
    for (const f of [...FINANCIAL_CSV_FIELDS, ...TRAVELER_CSV_FIELDS]) {
      for (const alias of f.aliases) expect(normalizeHeader(alias), `${f.key}: ${alias}`).toBe(alias);
    }
    expect(FINANCIAL_CSV_FIELDS).toHaveLength(21);
  });

  test.each([
    [null, ''],
    ['', ''],
    ['  Ñandú Pérez ', 'nandu perez'],
    ['GARCÍA', 'garcia'],
  ])('normalizeText(%j) → %j', (text, expected) => {
    expect(normalizeText(text)).toBe(expected);
  });
});

describe('separator', () => {
  test.each([
    [
      'a ";" in the header line wins over "," in the data',
      'Fecha;Tipo;Importe\n2024-01-01;income;1,5',
      [['Fecha', 'Tipo', 'Importe'], { FECHA: '2024-01-01', TIPO: 'income', IMPORTE: '1,5' }],
    ],
    [
      '"," when the header has no ";"',
      'Fecha,Tipo\n2024-01-01;x,income',
      [['Fecha', 'Tipo'], { FECHA: '2024-01-01;x', TIPO: 'income' }],
    ],
    [
      'a ";" inside quotes does not count',
      '"Fecha;dia",Tipo\n1;2,3',
      [['Fecha;dia', 'Tipo'], { FECHADIA: '1;2', TIPO: '3' }],
    ],
    ['a quote after "," opens a field', 'a,"x;y",b\n1,2,3', [['a', 'x;y', 'b'], { A: '1', XY: '2', B: '3' }]],
    ['the header is the first non-blank line', '\n  \r\nA;B\n1;2', [['A', 'B'], { A: '1', B: '2' }]],
  ] as const)('%s', (_, text, [headers, row]) => {
    const table = parseCsv(text);
    expect(table.headers).toEqual(headers);
    expect(table.rows).toEqual([row]);
  });
});

describe('rows', () => {
  test.each([
    ['a quoted separator stays in its field', 'A;B\n"x;y";z', [{ A: 'x;y', B: 'z' }]],
    ['"" inside quotes reads as "', 'A,B\n"say ""hi""",2', [{ A: 'say "hi"', B: '2' }]],
    [
      'a quoted line feed stays',
      'A,B\n"one\ntwo",2\n3,4',
      [
        { A: 'one\ntwo', B: '2' },
        { A: '3', B: '4' },
      ],
    ],
    ['a quoted CRLF stays', 'A,B\r\n"one\r\ntwo",2\r\n', [{ A: 'one\r\ntwo', B: '2' }]],
    [
      'CRLF line ends are dropped',
      'A,B\r\n1,2\r\n"3","4"\r\n',
      [
        { A: '1', B: '2' },
        { A: '3', B: '4' },
      ],
    ],
    [
      'blank lines are skipped',
      'A,B\n\n1,2\n   \n\r\n3,4\n\n',
      [
        { A: '1', B: '2' },
        { A: '3', B: '4' },
      ],
    ],
    ['a short line is padded with ""', 'A,B,C\n1\n', [{ A: '1', B: '', C: '' }]],
    ['fields beyond the header are ignored', 'A,B\n1,2,3', [{ A: '1', B: '2' }]],
    ['values keep their blanks', 'A,B\n 1 ," 2 "', [{ A: ' 1 ', B: ' 2 ' }]],
    ['of two equal columns the later one stands', 'Fecha;fecha;Fécha \n1;2;3', [{ FECHA: '3' }]],
    ['quoted headers and values lose their quotes', '"A";"B"\n"1";""', [{ A: '1', B: '' }]],
    [
      'a quote that never closes is dropped',
      'A,B\n"abc,def\n1,2',
      [
        { A: 'abc', B: 'def' },
        { A: '1', B: '2' },
      ],
    ],
    ['text after a closing quote joins the field', 'A,B\n"a"b,c', [{ A: 'ab', B: 'c' }]],
    ['a quote inside an unquoted value is kept', 'A,B\n5" tall,x', [{ A: '5" tall', B: 'x' }]],
    ['a lone CR is no line end', 'A,B\n1\r2,3', [{ A: '1\r2', B: '3' }]],
  ])('%s', (_, text, rows) => {
    expect(parseCsvRows(text)).toEqual(rows);
  });

  test.each([
    ['a header alone', 'Fecha;Tipo;Importe\n'],
    ['nothing', ''],
    ['blank lines only', '\n \r\n\t\n'],
  ])('%s gives no rows', (_, text) => {
    expect(parseCsvRows(text)).toEqual([]);
  });
});

describe('field mapping', () => {
  test('FECHA, fecha, "Fécha " and a BOM-led Fecha all feed the date', () => {
    for (const header of ['FECHA', 'fecha', 'Fécha ', '\uFEFFFecha', '"Fecha"']) {
      expect(mapCsvColumns([header], FINANCIAL_CSV_FIELDS).mapping.date, header).toBe('FECHA');
    }
  });

  test.each([
    [['Importe', 'Total'], 'IMPORTE'],
    [['Total', 'Importe'], 'TOTAL'],
    [['Concepto', 'Saldo', 'Importe Bruto'], 'SALDO'],
  ])('gross from the leftmost of %j', (headers, column) => {
    expect(mapCsvColumns(headers, FINANCIAL_CSV_FIELDS).mapping.gross).toBe(column);
  });

  test.each([
    ['financial', ['Concepto', 'Proveedor'], ['Fecha', 'Tipo', 'Importe Bruto']],
    ['financial', ['Importe', 'Fecha'], ['Tipo']],
    ['financial', ['Fecha', 'Tipo', 'Importe', 'Huésped'], []],
    ['traveller', [], ['Nombre']],
    ['traveller', ['Apellidos', 'DNI'], ['Nombre']],
  ])('%s headers %j miss %j', (table, headers, missing) => {
    const fields = table === 'financial' ? FINANCIAL_CSV_FIELDS : TRAVELER_CSV_FIELDS;
    expect(mapCsvColumns(headers, fields).missing).toEqual(missing);
  });

  test('a row is read through the mapping, unmapped fields as ""', () => {
    const { headers, rows } = parseCsv('Fecha;Forma de pago;Nº\n2024-03-05;Efectivo;7');
    const { mapping } = mapCsvColumns(headers, FINANCIAL_CSV_FIELDS);
    expect(mapping).toEqual({ date: 'FECHA', payment_method: 'FORMA_DE_PAGO' });
    const row = rows[0]!;
    expect([csvValue(row, mapping, 'date'), csvValue(row, mapping, 'payment_method')]).toEqual([
      '2024-03-05',
      'Efectivo',
    ]);
    expect(csvValue(row, mapping, 'gross')).toBe('');
  });
});

describe('round trip', () => {
  let seed = 11;
  const random = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  const pick = <T>(values: readonly T[]): T => values[Math.floor(random() * values.length)]!;
  const PIECES = ['a', 'Zé', '1.234,56', ' ', ';', ',', '"', '""', '\n', '\r\n', '\r', 'ñ', '€', '\t', 'x y'];

  const writeField = (value: string, sep: string) =>
    value.includes(sep) || /["\r\n]/.test(value) || value.trim() === '' || random() < 0.2
      ? `"${value.replaceAll('"', '""')}"`
      : value;

  test('tables written with RFC 4180 quoting read back equal', () => {
    for (let round = 0; round < 300; round++) {
      const sep = pick([';', ',']);
      const eol = pick(['\n', '\r\n']);
      const width = 2 + Math.floor(random() * 5);
      const headers = Array.from({ length: width }, (_, c) => `COL_${c}${pick(['', 'A', 'B9'])}`);
      const rows = Array.from({ length: Math.floor(random() * 8) }, () =>
        Object.fromEntries(
          headers.map((h) => [
            h,
            Array.from({ length: Math.floor(random() * 4) }, () => pick(PIECES)).join(''),
          ]),
        ),
      );
      const records = [headers, ...rows.map((r) => headers.map((h) => r[h]!))].map((fields) =>
        fields.map((f) => writeField(f, sep)).join(sep),
      );
      const text = records.join(eol) + pick(['', eol]);
      // each record starts one line after the previous one's last line
      const starts = records.map((_, k) =>
        records.slice(0, k).reduce((line, r) => line + r.split('\n').length, 1),
      );
      expect(parseCsv(text), JSON.stringify(text)).toEqual({ headers, rows, lines: starts.slice(1) });
    }
  });

  // The plain reading: lines, one separator, one quote trimmed from each end of a field.
  const plainRead = (text: string) => {
    const lines = text
      .split('\n')
      .map((l) => l.replace(/\r$/, ''))
      .filter((l) => l.trim() !== '');
    if (lines.length < 2) return [];
    const sep = lines[0]!.includes(';') ? ';' : ',';
    const unquote = (f: string) => f.replace(/^"/, '').replace(/"$/, '');
    const names = lines[0]!.split(sep).map((h) => normalizeHeader(unquote(h)));
    return lines.slice(1).map((line) => {
      const fields = line.split(sep).map(unquote);
      return Object.fromEntries(names.map((n, c) => [n, fields[c] ?? '']));
    });
  };

  test('files without quotes inside values read as they always did', () => {
    const PLAIN = ['a', 'Zé', ' ', '1.234', 'x y', '\t', '€', ''];
    for (let round = 0; round < 300; round++) {
      const sep = pick([';', ',']);
      const width = 2 + Math.floor(random() * 4);
      const lines = Array.from({ length: 1 + Math.floor(random() * 6) }, (_, i) =>
        Array.from({ length: i === 0 ? width : Math.floor(random() * (width + 2)) }, (_, c) => {
          const value = i === 0 ? pick(['Fecha', 'Tipo', 'fecha', 'Nº']) + c : pick(PLAIN) + pick(PLAIN);
          return random() < 0.3 ? `"${value}"` : value;
        }).join(sep),
      );
      const text = lines.join(pick(['\n', '\r\n', '\n\n']));
      expect(parseCsvRows(text), JSON.stringify(text)).toEqual(plainRead(text));
    }
  });
});
