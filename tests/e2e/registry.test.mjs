// The registry page in a real browser: units shown before they are stored, the editor, the
// annual return refused without a fiscal profile, generated twice, downloaded back byte for
// byte, and filed once the receipt's code is given.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SHOTS, go, inStore, launch, servedForFile } from './pages.mjs';
import { openSeeded } from './guest-seed/open.mjs';
import { seededProject } from './guest-seed/seed.mjs';

const server = servedForFile();
let plain;
let withFiscal;
let browser;
before(async () => {
  plain = await seededProject();
  withFiscal = await seededProject({ fiscal: true });
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** Answers the page's dialogs from a queue: true accepts, false dismisses, a string is typed. */
function answerDialogs(page) {
  const seen = [];
  const answers = [];
  page.on('dialog', (d) => {
    seen.push(`${d.type()}: ${d.message()}`);
    const a = answers.length ? answers.shift() : true;
    void (a === false ? d.dismiss() : d.accept(typeof a === 'string' ? a : undefined));
  });
  return { seen, answers };
}

const stored = (page, sql) => inStore(page, (store, q) => store.query(q), sql);
const units = (page) => page.getByTestId('registry-unit');

async function download(page, click) {
  const [file] = await Promise.all([page.waitForEvent('download'), click()]);
  const path = await file.path();
  return { name: file.suggestedFilename(), path, text: readFileSync(path, 'utf8') };
}

describe('registry in Chromium', () => {
  it('shows unsaved default units, stores one on save, and refuses the return without a fiscal profile', async () => {
    const { page, problems } = await openSeeded(browser, server, plain);
    const dialogs = answerDialogs(page);
    await go(page, '/registry', 'Registry');
    await page.getByText('Perfil Fiscal Incompleto').waitFor();
    assert.deepEqual(await page.getByTestId('registry-property').locator('h2').allInnerTexts(), [
      'Casa Azul',
      'Casa Roja',
    ]);
    assert.equal(await units(page).count(), 3);
    const first = await units(page).first().innerText();
    for (const text of [
      'pendiente',
      'Sin CRU',
      'Ático',
      'Dirección pendiente de completar',
      'Falta Ref. Catastral',
      'Falta Licencia',
    ])
      assert.ok(first.includes(text), `${text} in ${first}`);
    assert.deepEqual(await stored(page, 'SELECT COUNT(*) AS n FROM registry_units'), [{ n: 0 }]);

    await units(page).first().getByRole('button', { name: 'Editar' }).click();
    const editor = page.getByRole('dialog', { name: 'Datos Registrales' });
    await editor.getByPlaceholder('Identificador de la Finca Registral').fill('28001000111222');
    await editor.getByLabel('Estado Trámite').selectOption('en_curso');
    await editor.getByRole('button', { name: 'Guardar Cambios' }).click();
    await editor.waitFor({ state: 'detached' });
    await units(page).first().getByText('CRU: 28001000111222').waitFor();
    assert.equal(await units(page).first().getByTestId('unit-status').innerText(), 'en curso');
    assert.deepEqual(
      await stored(page, 'SELECT apartment_id, estado_tramitacion, titularidad FROM registry_units'),
      [{ apartment_id: 'a1', estado_tramitacion: 'en_curso', titularidad: 'explotacion' }],
    );
    await page.screenshot({ path: join(SHOTS, 'registry-units.png'), fullPage: true });

    await page.getByRole('tab', { name: 'Presentaciones' }).click();
    await page.getByText('No hay presentaciones registradas.').waitFor();
    await page.getByRole('button', { name: 'Generar Informe' }).click();
    const years = await page.getByLabel('Ejercicio Fiscal').locator('option').allInnerTexts();
    assert.deepEqual(years, ['2024', '2025', '2026']);
    assert.equal(await page.getByLabel('Ejercicio Fiscal').inputValue(), '2025');
    await page.getByRole('button', { name: 'Generar y Descargar' }).click();
    await page.waitForFunction(() => true);
    for (let i = 0; i < 100 && dialogs.seen.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(dialogs.seen, ['alert: Falta el Perfil Fiscal para generar el informe.']);
    assert.deepEqual(await stored(page, 'SELECT COUNT(*) AS n FROM registry_presentations'), [{ n: 0 }]);
    assert.deepEqual(problems, []);
  });

  it('generates two drafts, downloads each back with its accents, and files one only with a code', async () => {
    const { page, problems } = await openSeeded(browser, server, withFiscal);
    const dialogs = answerDialogs(page);
    await go(page, '/registry', 'Registry');
    await page.getByRole('tab', { name: 'Presentaciones' }).click();
    const generated = [];
    for (let i = 0; i < 2; i++) {
      await page.getByRole('button', { name: 'Generar Informe' }).click();
      await page.getByText('✓ Se incluirá el titular: Apartamentos Núñez & Peña S.L.').waitFor();
      generated.push(
        await download(page, () => page.getByRole('button', { name: 'Generar y Descargar' }).click()),
      );
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      await page.clock.runFor(1000);
    }
    assert.deepEqual(
      generated.map((g) => g.name),
      ['ModeloAnual_B12345678_2025.xbrl', 'ModeloAnual_B12345678_2025.xbrl'],
    );
    assert.notEqual(generated[0].text, generated[1].text, 'each generation has its own document');
    const doc = generated[0].text;
    assert.ok(doc.includes('<vuda:NombreRazon>Apartamentos Núñez &amp; Peña S.L.</vuda:NombreRazon>'));
    assert.ok(doc.includes('<vuda:Operacion id="b_2025a">') && doc.includes('<vuda:Operacion id="b_2025b">'));
    assert.ok(!doc.includes('b_2025del'), 'a deleted booking stays out');
    assert.ok(!/Lucía|Ana Núñez|Jon/.test(doc), 'no guest name in the return');
    execFileSync('xmllint', ['--noout', generated[0].path]);

    const rows = page.getByTestId('presentation-row');
    await rows.nth(1).waitFor();
    assert.equal(await rows.count(), 2);
    assert.deepEqual(
      await stored(
        page,
        'SELECT tipo_tramite, ejercicio_fiscal, estado, registry_unit_id FROM registry_presentations',
      ),
      [
        {
          tipo_tramite: 'modelo_anual_xbrl',
          ejercicio_fiscal: 2025,
          estado: 'borrador',
          registry_unit_id: null,
        },
        {
          tipo_tramite: 'modelo_anual_xbrl',
          ejercicio_fiscal: 2025,
          estado: 'borrador',
          registry_unit_id: null,
        },
      ],
    );
    const back = [];
    for (const i of [0, 1])
      back.push(
        await download(page, () => rows.nth(i).getByRole('button', { name: 'Descargar XML' }).click()),
      );
    assert.deepEqual(
      back.map((b) => b.name),
      ['report.xbrl', 'report.xbrl'],
    );
    assert.deepEqual(
      back.map((b) => b.text).sort(),
      generated.map((g) => g.text).sort(),
      'each stored document comes back byte for byte',
    );

    const mark = () => rows.first().getByRole('button', { name: 'Marcar Presentado' }).click();
    dialogs.answers.push(false, '', 'CSV-ÑA-123');
    await mark();
    await mark();
    assert.deepEqual(
      await stored(page, "SELECT COUNT(*) AS n FROM registry_presentations WHERE estado = 'borrador'"),
      [{ n: 2 }],
    );
    await mark();
    await page.getByText('CSV: CSV-ÑA-123').waitFor();
    assert.deepEqual(
      await stored(page, "SELECT estado, csv_acuse FROM registry_presentations WHERE estado = 'presentado'"),
      [{ estado: 'presentado', csv_acuse: 'CSV-ÑA-123' }],
    );
    assert.equal(dialogs.seen.length, 3);
    assert.ok(
      dialogs.seen.every((d) => d === 'prompt: Introduce el CSV (Código Seguro de Verificación) del acuse:'),
    );
    await page.screenshot({ path: join(SHOTS, 'registry-presentations.png'), fullPage: true });
    assert.deepEqual(problems, []);
  });
});
