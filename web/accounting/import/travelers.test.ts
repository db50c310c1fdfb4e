import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore } from '../../store/test-helpers';
import { pendingTravelersCsv, pendingTravelersFileName, runTravelerImport } from './travelers';

let logSpy: MockInstance<typeof console.log>;
beforeEach(() => {
  logSpy = vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => logSpy.mockRestore());

async function run(store: SQLiteStore, csv: string, mode: 'STRICT' | 'FLEXIBLE' = 'FLEXIBLE') {
  const log: string[] = [];
  const result = await runTravelerImport(
    store,
    csv,
    (t) => log.push(t),
    () => {},
    { mode },
  );
  return { result, log };
}

const people = (store: SQLiteStore) =>
  store.query(
    'SELECT nombre, apellidos, documento, needs_document, telefono, email, fecha_nacimiento, traveler_key FROM travelers ORDER BY rowid',
  );

const HEAD = 'Nombre;Apellido1;Apellido2;DNI;Email;Telefono;Fecha_Nacimiento';

describe('traveller import', () => {
  test('nobody twice: by document, by fingerprint, and across two imports of one file', async () => {
    const store = await openStore('p1');
    const file = [
      HEAD,
      'Ana;López;Ruiz;12345678Z;ana@x.es;600111222;05/03/1990',
      'Ana;López;Ruiz;12345678z;;;',
      // same name, surnames, birth date and phone as the first: known without document
      'Ana;López;Ruiz;;otra@x.es;600111222;1990-03-05',
      // the phone decides before the e-mail: a new person
      'Eva;Gil;;;eva@x.es;600000001;1985-01-01',
      'Eva;Gil;;;eva@x.es;600000002;1985-01-01',
      ';Sin;Nombre;X1;;;',
      'Luis;;Mora;;;;',
    ].join('\n');
    const first = await run(store, file);
    expect(first.result).toMatchObject({ ok: true, complete: 1, pending: 3, skipped: 3, rows: 7 });
    expect((await people(store)).map((p) => [p.nombre, p.apellidos, p.documento, p.needs_document])).toEqual([
      ['Ana', 'López Ruiz', '12345678Z', 0],
      ['Eva', 'Gil', null, 1],
      ['Eva', 'Gil', null, 1],
      ['Luis', 'Mora', null, 1],
    ]);
    const second = await run(store, file);
    expect(second.result).toMatchObject({ complete: 0, pending: 0, skipped: 7 });
    expect(await people(store)).toHaveLength(4);
    expect(first.log.slice(-8)).toEqual([
      'Resumen Final:',
      'OK (Completos): 1',
      'Pendientes (Sin Doc): 3',
      'Omitidos/Duplicados: 3',
      '--- Ejemplos de Pendientes (Top 20) ---',
      '• Eva Gil',
      '• Eva Gil',
      '• Luis Mora',
    ]);
  });

  test('strict mode takes only rows with a document', async () => {
    const store = await openStore('p1');
    const { result, log } = await run(store, `${HEAD}\nAna;López;;;;;\nEva;Gil;;;;;`, 'STRICT');
    expect(result).toMatchObject({ complete: 0, pending: 0, skipped: 2 });
    expect(log).toContain('Omitidos/Duplicados: 2');
    expect(await people(store)).toEqual([]);
  });

  test('25 without document: all pending, 20 listed and the rest counted', async () => {
    const store = await openStore('p1');
    const rows = Array.from({ length: 25 }, (_, i) => `Persona${i};Apellido${i};;;;;`);
    const { result, log } = await run(store, [HEAD, ...rows].join('\n'));
    expect(result.pending).toBe(25);
    expect(result.pendingList).toHaveLength(25);
    const head = log.indexOf('--- Ejemplos de Pendientes (Top 20) ---');
    expect(log.slice(head + 1)).toEqual([
      ...Array.from({ length: 20 }, (_, i) => `• Persona${i} Apellido${i}`),
      '... y 5 más.',
    ]);
  });

  test('a known traveller without key gets one, the row still counted as skipped', async () => {
    const store = await openStore('p1');
    await store.executeWithParams(
      "INSERT INTO travelers (id, nombre, apellidos, documento, project_id) VALUES ('t1', 'Ana', 'López', 'X1', 'p1')",
      [],
    );
    const { result } = await run(store, `${HEAD}\nAna;López;;X1;;;`);
    expect(result).toMatchObject({ skipped: 1, keyed: 1 });
    expect((await people(store))[0]!.traveler_key).toMatch(/^[0-9a-f-]{36}$/);
  });

  test('failures before anything is written', async () => {
    const store = await openStore('p1');
    expect((await run(store, 'Nombre;DNI\n')).log.at(-1)).toBe('Error: Archivo vacío');
    expect((await run(store, 'Email;DNI\na@b.es;X')).log.at(-1)).toBe(
      'Error: Faltan columnas: Nombre.\n(Detectado: EMAIL, DNI)',
    );
    expect(await people(store)).toEqual([]);
  });

  test('the pending export: quoted, formulas defused, and read back it completes the same people', async () => {
    const store = await openStore('p1');
    const file = [
      'Nombre;Apellidos;Email;Telefono;Nacionalidad;Fecha_Nacimiento',
      'Ana "Anita";=SUM(A1);ana@x.es;+34 600 111 222;;05/03/1990',
      '@Eva;Gil, Mora;;-600;Francia;',
    ].join('\n');
    const { result } = await run(store, file);
    const text = pendingTravelersCsv(result.pendingList);
    expect(text).toBe(
      [
        'Nombre,Apellidos,Email,Telefono,Nacionalidad,F. Nacim,DNI/Pasaporte (FALTANTE)',
        '"Ana ""Anita""","\'=SUM(A1)","ana@x.es","+34 600 111 222","España","1990-03-05",""',
        '"\'@Eva","Gil, Mora","","-600","Francia","",""',
      ].join('\n'),
    );
    expect(pendingTravelersFileName(new Date('2026-03-20T23:30:00Z'))).toBe(
      'viajeros_pendientes_2026-03-20.csv',
    );

    // the user fills the last column and imports the file again
    const lines = text.split('\n');
    const completed = [lines[0], lines[1]!.replace(/""$/, '"11111111H"'), lines[2]!.replace(/""$/, '"P-22"')];
    const again = await run(store, completed.join('\n'));
    expect(again.result).toMatchObject({ complete: 2, completed: 2, pending: 0 });
    expect((await people(store)).map((p) => [p.nombre, p.apellidos, p.documento, p.needs_document])).toEqual([
      ['Ana "Anita"', '=SUM(A1)', '11111111H', 0],
      ['@Eva', 'Gil, Mora', 'P-22', 0],
    ]);
  });
});
