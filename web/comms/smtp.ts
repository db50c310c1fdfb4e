import { logger } from '../store';
import { realSimulation, type Simulation } from './ports';

/** The settings fields the outgoing mail needs. */
export interface SmtpSettings {
  email_outgoing_from?: string | null;
  smtp_host?: string | null;
  smtp_user?: string | null;
  smtp_pass?: string | null;
  [field: string]: unknown;
}

export type SmtpResult = { success: true } | { success: false; error: string };

const REQUIRED: readonly [keyof SmtpSettings & string, string][] = [
  ['email_outgoing_from', 'Email Remitente'],
  ['smtp_host', 'Servidor SMTP'],
  ['smtp_user', 'Usuario SMTP'],
  ['smtp_pass', 'Contraseña SMTP'],
];

/** Outgoing e-mail. The transport is simulated: nothing leaves the machine. */
export class SmtpService {
  private static instance: SmtpService | null = null;

  constructor(private readonly sim: Simulation = realSimulation()) {}

  static getInstance(): SmtpService {
    SmtpService.instance ??= new SmtpService();
    return SmtpService.instance;
  }

  verifyConfig(settings: SmtpSettings | null | undefined): { valid: boolean; missing: string[] } {
    const missing = REQUIRED.filter(([field]) => {
      const value = settings?.[field];
      return value === undefined || value === null || value === '';
    }).map(([, label]) => label);
    return { valid: missing.length === 0, missing };
  }

  /** Sends one e-mail. The HTML is handed on as it is: never stored, logged or shown here. */
  async sendEmail(
    to: string,
    _subject: string,
    _html: string,
    settings: SmtpSettings | null | undefined,
  ): Promise<SmtpResult> {
    try {
      const { valid, missing } = this.verifyConfig(settings);
      if (!valid) return { success: false, error: `Configuración incompleta: ${missing.join(', ')}` };
      await this.sim.wait(1500);
      if (this.sim.random() < 0.05) {
        logger.error(`[SMTP] Error simulado de red al enviar a ${to}`);
        return { success: false, error: 'Error de conexión con servidor SMTP (Simulado)' };
      }
      return { success: true };
    } catch (err) {
      return { success: false, error: err instanceof Error ? err.message : String(err) };
    }
  }
}

export const smtpService = SmtpService.getInstance();
