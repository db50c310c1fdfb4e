// The Linux desktop package as a user gets it: `make package` builds the .deb, the web build
// serves it at the browser start screen's download link, apt-get installs it, the installed
// binary opens its window, and apt-get removes it again.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { DIST, ROOT, launch, serve } from '../e2e/browser.mjs';
import { hostEnv } from '../lib/host-env.mjs';

const BUILD = process.env.VARNELO_BUILD_DIR ?? join(ROOT, 'build');
const SHOTS = join(process.env.RESULTS_DIR ?? tmpdir(), 'package-screens');
mkdirSync(SHOTS, { recursive: true });

const VERSION = /APP_VERSION = '([^']+)'/.exec(readFileSync(join(ROOT, 'web/store/version.ts'), 'utf8'))?.[1];
const DEB_NAME = `varnelo_${VERSION}_amd64.deb`;
const INSTALLED = '/usr/bin/varnelo';

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 300_000, ...options });
  if (r.error) throw r.error;
  return r;
}
function ok(cmd, args, options) {
  const r = run(cmd, args, options);
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}:\n${r.stdout}\n${r.stderr}`);
  return r.stdout;
}
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const installedStatus = () => run('dpkg-query', ['-W', '-f=${Status} ${Version}', 'varnelo']).stdout.trim();

// Installing needs root (CI is root). A package someone installed keeps its place; one an
// interrupted run of this suite left behind (its marker is still there) is taken over.
function passwordlessSudo() {
  try {
    return run('sudo', ['-n', 'true']).status === 0;
  } catch {
    return false; // no sudo at all
  }
}
const sudo = process.getuid?.() === 0 ? [] : passwordlessSudo() ? ['sudo', '-n'] : null;
const MARKER = '/var/tmp/varnelo-package-suite.installed';
const isInstalled = () => installedStatus().startsWith('install ok installed');
const cannotInstall = !sudo
  ? 'installing needs root or password-less sudo'
  : isInstalled() && !existsSync(MARKER)
    ? 'varnelo is already installed on this machine'
    : false;
function asAdmin(args) {
  const [cmd, ...rest] = [...sudo, ...args];
  return run(cmd, rest, { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
}

/** The width and height of a PNG file, from its header. */
function pngSize(file) {
  const b = readFileSync(file);
  assert.equal(b.subarray(1, 4).toString('latin1'), 'PNG', `${file} is a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

/** The Debian package that ships a library the binary needs, by its soname. */
function packageOfLibrary(soname) {
  const names = run('dpkg', ['-S', `*/x86_64-linux-gnu/${soname}`])
    .stdout.split('\n')
    .filter((line) => line.endsWith(`/${soname}`) && !line.startsWith('diversion'))
    .map((line) => line.split(':')[0].split(',')[0].trim());
  assert.ok(names.length > 0, `no package ships ${soname}`);
  return names[0];
}

let deb;

describe('Linux desktop package', () => {
  let unpacked;
  before(() => {
    unpacked = mkdtempSync(join(tmpdir(), 'varnelo-deb-'));
  });
  after(() => {
    rmSync(unpacked, { recursive: true, force: true });
  });

  it('make package builds the .deb: the window without test hooks, its desktop entry, its icons at every size, its fonts and libraries', () => {
    assert.ok(VERSION, 'APP_VERSION in web/store/version.ts');
    assert.equal(JSON.parse(readFileSync(join(ROOT, 'package.json'), 'utf8')).version, VERSION);

    const out = ok('bash', [join(ROOT, 'scripts/package.sh'), BUILD], { cwd: ROOT });
    deb = out.trim().split('\n').at(-1);
    assert.equal(basename(deb), DEB_NAME);

    const field = (name) => ok('dpkg-deb', ['-f', deb, name]).trim();
    assert.equal(field('Package'), 'varnelo');
    assert.equal(field('Version'), VERSION);
    assert.equal(field('Architecture'), 'amd64');

    // Only the shipped window and what a desktop needs to list it: no test host, no tool.
    const files = ok('dpkg-deb', ['-c', deb])
      .split('\n')
      .filter((line) => line.startsWith('-'))
      .map((line) => line.split(/\s+/).at(-1))
      .sort();
    const ICON_SIZES = [16, 24, 32, 48, 64, 128, 192, 256, 512];
    assert.deepEqual(
      files,
      [
        './usr/bin/varnelo',
        './usr/share/applications/varnelo.desktop',
        ...ICON_SIZES.map((size) => `./usr/share/icons/hicolor/${size}x${size}/apps/varnelo.png`),
        './usr/share/icons/hicolor/scalable/apps/varnelo.svg',
      ].sort(),
    );

    ok('dpkg-deb', ['-x', deb, unpacked]);
    const entryFile = join(unpacked, 'usr/share/applications/varnelo.desktop');
    ok('desktop-file-validate', [entryFile]);
    const entry = Object.fromEntries(
      readFileSync(entryFile, 'utf8')
        .split('\n')
        .filter((line) => line.includes('='))
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
    );
    assert.equal(entry.Exec, 'varnelo', 'starts the installed binary from PATH');
    assert.equal(entry.Icon, 'varnelo');
    for (const size of ICON_SIZES) {
      assert.deepEqual(pngSize(join(unpacked, `usr/share/icons/hicolor/${size}x${size}/apps/varnelo.png`)), [
        size,
        size,
      ]);
    }
    assert.match(
      readFileSync(join(unpacked, 'usr/share/icons/hicolor/scalable/apps/varnelo.svg'), 'utf8'),
      /<svg[\s>]/,
    );
    // The test host's script runner and dialog answers never ship.
    assert.ok(
      !readFileSync(join(unpacked, 'usr/bin/varnelo')).includes('VARNELO-TEST'),
      'the shipped binary carries the test hooks',
    );

    // Every library the binary links against comes from a declared dependency.
    const depends = new Set(
      field('Depends')
        .split(',')
        .map((d) => d.trim().split(/[\s(]/)[0]),
    );
    const needed = [
      ...ok('readelf', ['-d', join(unpacked, 'usr/bin/varnelo')]).matchAll(/\(NEEDED\).*\[(.+)\]/g),
    ].map((m) => m[1]);
    assert.ok(
      needed.includes('libwebkit2gtk-4.1.so.0') && needed.includes('libgtk-3.so.0'),
      needed.join(' '),
    );
    // Colour emoji in the interface's texts and in what users type need a font no link shows.
    assert.ok(depends.has('fonts-noto-color-emoji'), field('Depends'));
    for (const soname of needed) {
      const pkg = packageOfLibrary(soname);
      assert.ok(
        depends.has(pkg),
        `${soname} (package ${pkg}) is not among the dependencies: ${field('Depends')}`,
      );
    }
  });

  it("the web build serves it at the browser start screen's Linux download link", async () => {
    assert.ok(deb, 'package built');
    const bytes = readFileSync(deb);
    const placed = join(DIST, 'downloads/varnelo/linux', DEB_NAME);
    assert.ok(existsSync(placed), `${placed} exists`);

    const server = await serve();
    const browser = await launch();
    try {
      const { page, problems } = await browser.newPage();
      await page.goto(server.url);
      await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
      const link = page.getByRole('link', { name: 'Descargar Varnelo para Linux' });
      await link.scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(SHOTS, 'start-screen.png') });
      assert.equal(await page.getByText(/macOS/).count(), 0, 'no macOS download on this platform');
      const href = new URL(await link.getAttribute('href'), page.url()).href;
      assert.equal(new URL(href).pathname, `/downloads/varnelo/linux/${DEB_NAME}`);
      const res = await fetch(href);
      assert.equal(res.status, 200);
      assert.equal(
        sha256(Buffer.from(await res.arrayBuffer())),
        sha256(bytes),
        'the link serves the built package',
      );
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });

  describe('installed with apt-get on this machine', { skip: cannotInstall }, () => {
    after(() => {
      if (isInstalled())
        asAdmin(['apt-get', 'remove', '-y', '-q', '-o', 'DPkg::Lock::Timeout=300', 'varnelo']);
      if (!isInstalled()) rmSync(MARKER, { force: true });
    });

    it('apt-get install ./varnelo_<version>_amd64.deb puts the app in place', () => {
      assert.ok(deb, 'package built');
      writeFileSync(MARKER, `${deb}\n`);
      const r = asAdmin(['apt-get', 'install', '-y', '-q', '-o', 'DPkg::Lock::Timeout=300', deb]);
      assert.equal(r.status, 0, `apt-get install:\n${r.stdout}\n${r.stderr}`);
      assert.equal(installedStatus(), `install ok installed ${VERSION}`);
      for (const file of [INSTALLED, '/usr/share/applications/varnelo.desktop']) {
        assert.ok(existsSync(file), `${file} installed`);
      }
    });

    it('the installed binary opens the Varnelo window and paints the page', async () => {
      assert.ok(existsSync(INSTALLED), 'installed');
      const home = mkdtempSync(join(tmpdir(), 'varnelo-installed-'));
      const child = spawn(INSTALLED, [], { env: hostEnv(home), stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (d) => {
        stderr += d;
      });
      const shot = join(SHOTS, 'installed-window.png');
      try {
        let window = '';
        for (let i = 0; i < 120 && !window && child.exitCode === null; i++) {
          await sleep(250);
          window = run('xdotool', ['search', '--onlyvisible', '--name', '^Varnelo$'])
            .stdout.trim()
            .split('\n')[0];
        }
        assert.ok(window, `no Varnelo window (${stderr.slice(-500)})`);
        assert.equal(ok('xdotool', ['getwindowpid', window]).trim(), String(child.pid), 'the window is ours');
        // The launcher entry groups the window by its class.
        const entry = readFileSync('/usr/share/applications/varnelo.desktop', 'utf8');
        const wmClass = /^StartupWMClass=(.+)$/m.exec(entry)?.[1];
        assert.match(ok('xprop', ['-id', window, 'WM_CLASS']), new RegExp(`"${wmClass}"`));

        // A blank or failed page is a handful of colours; the start screen is many more.
        let colours = 0;
        for (let i = 0; i < 60 && colours < 300; i++) {
          await sleep(500);
          if (run('import', ['-window', window, shot]).status !== 0) continue;
          colours = Number(run('identify', ['-format', '%k', shot]).stdout);
        }
        assert.ok(colours >= 300, `the page did not paint (${colours} colours, ${shot})`);
        assert.equal(child.exitCode, null, `exited early: ${stderr.slice(-500)}`);
      } finally {
        child.kill('SIGTERM');
        await sleep(300);
        if (child.exitCode === null) child.kill('SIGKILL');
        rmSync(home, { recursive: true, force: true });
      }
    });

    it('apt-get remove takes it away again', () => {
      const r = asAdmin(['apt-get', 'remove', '-y', '-q', '-o', 'DPkg::Lock::Timeout=300', 'varnelo']);
      assert.equal(r.status, 0, `apt-get remove:\n${r.stdout}\n${r.stderr}`);
      assert.ok(!isInstalled(), installedStatus());
      for (const file of [INSTALLED, '/usr/share/applications/varnelo.desktop']) {
        assert.ok(!existsSync(file), `${file} removed`);
      }
    });
  });
});
