import { afterEach, describe, expect, test, vi } from 'vitest';
import { SmtpService } from '../comms';
import type { UserSettings } from '../store';
import { openStore } from '../store/test-helpers';
import { defaultCampaigns, loadMarketingData, serialLoader, type MarketingData } from './load';
import { launchCampaign, sendTestEmail, type Notifier } from './sends';
import type { MarketingCampaign } from './store';

const SMTP: UserSettings = {
  id: 'default',
  email_outgoing_from: 'yo@olmo.es',
  smtp_host: 'smtp.olmo.es',
  smtp_user: 'yo',
  smtp_pass: 'secreto',
  marketing_send_mode: 'manual',
};

function recorder() {
  const calls: string[] = [];
  const notify: Notifier = {
    success: (t) => void calls.push(`ok:${t}`),
    error: (t) => void calls.push(`error:${t}`),
    // the result of a spinner's action replaces the spinner
    loading: (t) => (
      calls.push(`loading:${t}`),
      {
        success: (r) => void calls.push(`loading→ok:${r}`),
        error: (r) => void calls.push(`loading→error:${r}`),
      }
    ),
  };
  return { calls, notify };
}

/** A store with the seeds, one campaign bound to the birthday seed, and the mail service scripted. */
async function setUp(randoms: number[] = [0.5]) {
  const store = await openStore();
  const templates = await store.getMarketingEmailTemplates();
  const birthday = templates.find((t) => t.name === 'Cumpleaños - Familiar')!;
  const campaign: MarketingCampaign = { ...defaultCampaigns(1)[0], email_template_id: birthday.id };
  await store.saveCampaign(campaign);
  const sent: { to: string; subject: string; html: string }[] = [];
  const smtp = new SmtpService({ random: () => randoms.shift() ?? 0.5, wait: async () => {}, now: Date.now });
  const sendEmail = smtp.sendEmail.bind(smtp);
  vi.spyOn(smtp, 'sendEmail').mockImplementation(async (to, subject, html, settings) => {
    sent.push({ to, subject, html });
    return sendEmail(to, subject, html, settings);
  });
  const { calls, notify } = recorder();
  const deps = { store, smtp, notify, wait: (ms: number) => new Promise<void>((r) => setTimeout(r, ms)) };
  return { store, templates, campaign, sent, calls, deps };
}

afterEach(() => vi.useRealTimers());

describe('test send', () => {
  test('a send that goes out is logged once with the address, subject from the title', async () => {
    const { store, templates, campaign, sent, calls, deps } = await setUp();
    const args = { campaign, address: 'yo@olmo.es', settings: SMTP, templates };
    expect(await sendTestEmail(deps, args)).toBe('sent');
    expect(sent).toEqual([
      expect.objectContaining({ to: 'yo@olmo.es', subject: '[TEST] ¡Feliz Cumpleaños!' }),
    ]);
    expect(sent[0].html).toContain('Hola Test User,<br/><br/>');
    expect(calls).toEqual(['ok:Email de prueba enviado']);
    expect(await store.getMarketingEmailLogs(campaign.id)).toEqual([
      expect.objectContaining({ campaign_id: campaign.id, to_email: 'yo@olmo.es', status: 'SENT' }),
    ]);
  });

  test.each([
    [
      'a failed send',
      { random: [0.01] },
      'error:Error al enviar: Error de conexión con servidor SMTP (Simulado)',
    ],
    ['no template chosen', { template: null }, 'error:Fallo crítico: Plantilla no encontrada'],
    ['a deleted template', { template: 'gone' }, 'error:Fallo crítico: Plantilla no encontrada'],
    ['a design that does not parse', { spec: '{oops' }, /^error:Fallo crítico: /],
    ['a design without a footer', { spec: '{"header":{}}' }, /^error:Fallo crítico: /],
  ])('%s writes no log', async (_name, fault, toast) => {
    const { store, templates, campaign, calls, deps } = await setUp(
      'random' in fault ? fault.random : undefined,
    );
    let list = templates;
    let bound = campaign;
    if ('template' in fault) bound = { ...campaign, email_template_id: fault.template };
    if ('spec' in fault)
      list = templates.map((t) =>
        t.id === campaign.email_template_id ? { ...t, template_spec_json: fault.spec } : t,
      );
    expect(
      await sendTestEmail(deps, { campaign: bound, address: 'yo@olmo.es', settings: SMTP, templates: list }),
    ).toBe('failed');
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatch(toast);
    expect(await store.getMarketingEmailLogs(campaign.id)).toEqual([]);
  });

  test('an incomplete configuration is refused before anything is sent', async () => {
    const { templates, campaign, sent, calls, deps } = await setUp();
    const settings = { ...SMTP, smtp_host: '', smtp_pass: null };
    expect(await sendTestEmail(deps, { campaign, address: 'yo@olmo.es', settings, templates })).toBe(
      'skipped',
    );
    expect(calls).toEqual(['error:Configuración SMTP incompleta: Servidor SMTP, Contraseña SMTP']);
    expect(sent).toEqual([]);
  });
});

describe('campaign launch', () => {
  test('logs one batch row of every guest entry after two seconds, sending nothing', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const { store, templates, campaign, sent, calls, deps } = await setUp();
    const launch = launchCampaign(deps, {
      campaign,
      settings: SMTP,
      templates,
      recipients: 3,
      acknowledged: false,
    });
    await vi.advanceTimersByTimeAsync(1999);
    expect(await store.getMarketingEmailLogs(campaign.id)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await launch).toBe('sent');
    expect((await store.getMarketingEmailLogs(campaign.id)).map((l) => [l.to_email, l.status])).toEqual([
      ['(Batch Run) 3 recipients', 'SENT'],
    ]);
    expect(calls).toEqual([
      'loading:Enviando campaña...',
      'loading→ok:Campaña enviada correctamente (Simulado)',
    ]);
    expect(sent).toEqual([]);
  });

  test('in automatic mode it waits for the acknowledgement; a missing template fails with no log', async () => {
    const { store, templates, campaign, calls, deps } = await setUp();
    const automatic = { ...SMTP, marketing_send_mode: 'automatic' };
    const args = { campaign, settings: automatic, templates, recipients: 1, acknowledged: false };
    expect(await launchCampaign(deps, args)).toBe('skipped');
    expect(calls).toEqual([]);
    const unbound = { ...campaign, email_template_id: null };
    expect(await launchCampaign(deps, { ...args, campaign: unbound, acknowledged: true })).toBe('failed');
    expect(calls).toEqual([
      'loading:Enviando campaña...',
      'loading→error:Error campaña: Plantilla no encontrada',
    ]);
    expect(await store.getMarketingEmailLogs(campaign.id)).toEqual([]);
  });
});

describe('page loads', () => {
  test('a request during a load runs one more load after it, never two at once', async () => {
    let running = 0;
    let most = 0;
    const releases: (() => void)[] = [];
    const load = vi.fn(async () => {
      running++;
      most = Math.max(most, running);
      await new Promise<void>((r) => releases.push(r));
      running--;
    });
    const request = serialLoader(load);
    const first = request();
    const later = [request(), request(), request()];
    expect(load).toHaveBeenCalledTimes(1);
    releases.shift()!();
    await first;
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(2));
    releases.shift()!();
    await Promise.all(later);
    expect(load).toHaveBeenCalledTimes(2);
    expect(most).toBe(1);
    const third = request();
    expect(load).toHaveBeenCalledTimes(3);
    releases.shift()!();
    await third;
  });

  test('what a slow first load read does not replace what the load after it read', async () => {
    const store = await openStore();
    let state: Partial<MarketingData> = {};
    const apply = (patch: Partial<MarketingData>) => (state = { ...state, ...patch });
    let hold: (() => void) | null = null;
    const real = store.getCampaigns.bind(store);
    const gate = vi.spyOn(store, 'getCampaigns');
    gate.mockImplementationOnce(async () => {
      const stale = await real();
      await new Promise<void>((r) => (hold = r));
      return stale;
    });
    const request = serialLoader(() => loadMarketingData(store, {}, apply));
    const first = request();
    await vi.waitFor(() => expect(hold).not.toBeNull());
    await store.saveCampaign({ ...defaultCampaigns(1)[1], id: 'stored' });
    const second = request();
    hold!();
    await Promise.all([first, second]);
    expect(state.campaigns?.map((c) => c.id)).toEqual(['stored']);
  });

  test('a project without campaigns shows the three defaults, new ids each load', async () => {
    const store = await openStore();
    const seen: MarketingData['campaigns'][] = [];
    for (let i = 0; i < 2; i++)
      await loadMarketingData(store, {}, (p) => p.campaigns && seen.push(p.campaigns));
    expect(seen[0].map((c) => [c.name, c.automation_level, c.enabled, c.config_json ?? null])).toEqual([
      ['Felicitación de Cumpleaños', 'automatic', true, null],
      ['Aniversario de Estancia', 'semi', false, null],
      ['San Valentín (14 Feb)', 'manual', false, '02-14'],
    ]);
    expect(seen[1][0].id).not.toBe(seen[0][0].id);
    expect(await store.getCampaigns()).toEqual([]);
  });
});
