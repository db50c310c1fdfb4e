/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { FINANCIAL_CSV_FIELDS, mapCsvColumns, parseCsv } from '../web/accounting';

const mb = (n: number) => (n / 1048576).toFixed(1);
const rss = () => mb(process.memoryUsage().rss);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const line = (text: string) => process.stdout.write(`csv ${text}\n`);

/** A bank-style export: Spanish headers, decimal commas, one concept in ten quoted with a ";". */
function financialCsv(rows: number): string {
  const out = ['Fecha;Tipo;Importe;Neto;Concepto;Huésped;Apartamento;Plataforma;Forma de pago;Referencia'];
  for (let i = 0; i < rows; i++) {
    const day = String(1 + (i % 28)).padStart(2, '0');
    const month = String(1 + (i % 12)).padStart(2, '0');
    const concept = i % 10 === 0 ? `"Reserva ${i}; limpieza incluida"` : `Reserva ${i}`;
    out.push(
      `${day}/${month}/2024;${i % 4 ? 'Ingreso' : 'Gasto'};${(i % 900) + 1},50;${i % 900},00;${concept};Ana López ${i % 300};Apto ${i % 50};Airbnb;Tarjeta;HM${i}`,
    );
  }
  return out.join('\r\n') + '\r\n';
}

test('csv figures', () => {
  const text = financialCsv(100_000);
  line(`financial CSV of 100000 rows, ${mb(text.length)} MB of text; rss before reading ${rss()} MB`);

  let t = performance.now();
  const lines = text.split('\n').filter((l) => l.trim() !== '');
  const split = lines.map((l) => l.replace(/\r$/, '').split(';'));
  const floor = performance.now() - t;
  line(
    `  floor, plain line and ";" split: ${floor.toFixed(0)} ms (${split.length - 1} rows); peak rss ${peak()} MB`,
  );
  split.length = 0;

  t = performance.now();
  const table = parseCsv(text);
  const { mapping, missing } = mapCsvColumns(table.headers, FINANCIAL_CSV_FIELDS);
  const read = performance.now() - t;
  line(
    `  parseCsvRows + mapCsvColumns: ${read.toFixed(0)} ms (${table.rows.length} rows, ${Object.keys(mapping).length} fields mapped, ${missing.length} missing); peak rss ${peak()} MB`,
  );
});
