import { afterEach, describe, expect, test, vi } from 'vitest';
import { SmtpService } from './smtp';

const FULL = {
  email_outgoing_from: 'yo@casa.es',
  smtp_host: 'smtp.casa.es',
  smtp_user: 'yo',
  smtp_pass: 'pw-secreta',
};

afterEach(() => vi.restoreAllMocks());

describe('outgoing mail', () => {
  test.each([
    [{}, ['Email Remitente', 'Servidor SMTP', 'Usuario SMTP', 'Contraseña SMTP']],
    [{ ...FULL, smtp_pass: '' }, ['Contraseña SMTP']],
    [{ ...FULL, smtp_host: null, smtp_user: undefined }, ['Servidor SMTP', 'Usuario SMTP']],
    [FULL, []],
  ])('missing settings are named in order: %j', (settings, missing) => {
    expect(new SmtpService().verifyConfig(settings)).toEqual({ valid: missing.length === 0, missing });
  });

  test('incomplete settings answer at once, without the wait', async () => {
    const wait = vi.fn(async () => {});
    const result = await new SmtpService({ random: () => 0.5, wait, now: Date.now }).sendEmail(
      'a@b.es',
      'S',
      '<p/>',
      {
        smtp_host: 'h',
      },
    );
    expect(result).toEqual({
      success: false,
      error: 'Configuración incompleta: Email Remitente, Usuario SMTP, Contraseña SMTP',
    });
    expect(wait).not.toHaveBeenCalled();
  });

  test('one send in twenty fails; the log line names only the recipient', async () => {
    vi.useFakeTimers();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const draws = [0.049, 0.05];
    const service = new SmtpService({
      random: () => draws.shift()!,
      wait: (ms) => new Promise((r) => setTimeout(r, ms)),
      now: Date.now,
    });
    const html = '<p>Oferta secreta</p>';
    const failed = service.sendEmail('ana@x.es', 'Asunto', html, FULL);
    await vi.advanceTimersByTimeAsync(1_499);
    let settled = false;
    void failed.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await failed).toEqual({ success: false, error: 'Error de conexión con servidor SMTP (Simulado)' });
    const sent = service.sendEmail('ana@x.es', 'Asunto', html, FULL);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(await sent).toEqual({ success: true });
    expect(errors.mock.calls).toEqual([['[SMTP] Error simulado de red al enviar a ana@x.es']]);
    vi.useRealTimers();
  });

  test('never rejects', async () => {
    const service = new SmtpService({
      random: () => 0.5,
      wait: () => Promise.reject(new Error('parado')),
      now: Date.now,
    });
    expect(await service.sendEmail('a@b.es', 'S', '', FULL)).toEqual({ success: false, error: 'parado' });
  });
});
