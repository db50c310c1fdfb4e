// Opens a seeded project through the start screen's import, on the tests' fixed clock.
import { execFileSync } from 'node:child_process';
import { NOW } from '../pages.mjs';

/** A fresh page with the seeded database imported; dialogs are left to the caller. */
export async function openSeeded(browser, server, bytes) {
  const { page, problems } = await browser.newPage();
  page.removeAllListeners('dialog');
  const logs = [];
  page.on('console', (msg) => logs.push(msg.text()));
  await page.clock.install({ time: NOW });
  await page.goto(`${server.url}?reset=true`);
  await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  await page.goto(server.url);
  await page.getByTestId('import-input').setInputFiles({
    name: 'seed.sqlite',
    mimeType: 'application/octet-stream',
    buffer: bytes,
  });
  await page.locator('main [data-page]').waitFor();
  return { page, problems, logs };
}

/** A picture as ImageMagick draws it: `lines` in a monospace font, or a blank page. */
export function picture({ lines = [], size = '1600x1000', format = 'png' } = {}) {
  const args = ['-background', 'white', '-fill', 'black', '-size', size];
  if (lines.length)
    args.push(
      '-font',
      'DejaVu-Sans-Mono',
      '-pointsize',
      '36',
      '-gravity',
      'center',
      `label:${lines.join('\n')}`,
    );
  else args.push('xc:white');
  return execFileSync('convert', [...args, `${format}:-`]);
}
