// Hostile backups restored in Chromium: a ZIP bomb is refused with a Spanish message, read
// off the page's thread, and the page keeps running meanwhile.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { constants, deflateRawSync } from 'node:zlib';
import { describe, it } from 'node:test';
import { browserForFile, servedForFile } from '../e2e/pages.mjs';
import { SHOTS } from './helpers.mjs';

const MIB = 1024 * 1024;

/** About 1.5 MB of deflate that inflates to `mib` MiB of zeros (independent 1 MiB blocks). */
function zerosDeflate(mib) {
  const block = deflateRawSync(Buffer.alloc(MIB), { level: 9, finishFlush: constants.Z_FULL_FLUSH });
  return Buffer.concat([...Array.from({ length: mib }, () => block), Buffer.from([0x03, 0x00])]);
}

/** A one-entry ZIP of deflated `data` that declares `size` in its local and central headers. */
function forgedZip(name, data, size) {
  const n = Buffer.from(name);
  const header = (signature, length, at) => {
    const h = Buffer.alloc(length);
    h.writeUInt32LE(signature, 0);
    h.writeUInt16LE(20, at); // version needed
    h.writeUInt16LE(8, at + 4); // deflate
    h.writeUInt32LE(data.length, at + 14);
    h.writeUInt32LE(size, at + 18);
    h.writeUInt16LE(n.length, at + 22);
    return h;
  };
  const local = Buffer.concat([header(0x04034b50, 30, 4), n]);
  const central = header(0x02014b50, 46, 6);
  central.writeUInt16LE(20, 4);
  const directory = Buffer.concat([central, n]);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(local.length + data.length, 16);
  return Buffer.concat([local, data, directory, end]);
}

const server = servedForFile();
const browser = browserForFile();

// Each inflates about 1.5 MB or 1 MB of deflate to a gigabyte or more of zeros.
const BOMBS = [
  {
    label: 'declared as 4 KiB: refused once it inflates past what it declares',
    zip: () => forgedZip('database.sqlite', zerosDeflate(1536), 4096),
    refusal:
      "ERROR FATAL: El archivo ZIP está dañado: la entrada 'database.sqlite' ocupa más de lo que declara.",
    shot: 'vault-zip-bomb-refused.png',
  },
  {
    label: 'declaring its true 1 GiB: refused by its ratio before anything inflates',
    zip: () => forgedZip('database.sqlite', zerosDeflate(1024), 1024 * MIB),
    refusal:
      /ERROR FATAL: La copia no se ha restaurado: la entrada 'database\.sqlite' se expandiría de .* MB a 1\.?024 MB.*no se ha cambiado nada\./,
    shot: 'vault-inflating-backup-refused.png',
  },
];

describe('hostile backups in the browser', () => {
  it('ZIP bombs are refused in a worker while the page keeps running', async () => {
    const { page, problems } = await browser.newPage();
    const workers = [];
    page.on('worker', (w) => workers.push(w.url()));
    await page.goto(server.url);
    await page.getByText('Nuevo Proyecto', { exact: true }).click({ timeout: 120_000 });
    await page.locator('aside').first().waitFor({ timeout: 120_000 });
    const project = await page.evaluate(() => localStorage.getItem('active_project_id'));
    await page.goto(`${server.url}#/backup`);
    await page.getByText('Crear Backup Completo').waitFor();

    for (const { label, zip, refusal, shot } of BOMBS) {
      const bomb = zip();
      assert.ok(bomb.length < 2 * MIB, label);
      await page.getByTestId('vault-restore-input').setInputFiles({
        name: 'bomba.varnelo',
        mimeType: 'application/zip',
        buffer: bomb,
      });
      await page.getByTestId('vault-log').getByText(refusal).waitFor({ timeout: 60_000 });
      await page.screenshot({ path: join(SHOTS, shot) });
      assert.equal(await page.evaluate(() => localStorage.getItem('active_project_id')), project, label);
    }

    assert.ok(
      workers.some((url) => /zip\.worker/.test(url)),
      `the archive was read in a worker (${workers})`,
    );
    assert.deepEqual(
      problems.filter((p) => p.startsWith('pageerror')),
      [],
    );
  });
});
