// The Marketing page (/marketing): summary figures and five tabs over the project's guests,
// campaigns, coupons and e-mail templates.
import { Cake, Flag, Megaphone } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { smtpService } from '../comms';
import { alertAsync, confirmAsync, copyToClipboard, progressToast } from '../host';
import { useDataRefresh } from '../store';
import { countBirthdaysToday, isNational, type Segment } from './audience';
import { BirthdaysTab, CouponsTab, SegmentsTab } from './AudienceTabs';
import { CampaignCard, LaunchDialog, TestSendDialog } from './CampaignsTab';
import type { PreviewMode } from './EmailTemplatePreview';
import { generateCouponCode } from './audience';
import { loadMarketingData, NO_MARKETING_DATA, serialLoader, type MarketingData } from './load';
import { createLandingPage } from './landing';
import { withSitePorts, type MarketingPorts } from './ports';
import { launchCampaign, sendTestEmail, type Notifier, type SendDeps } from './sends';
import type { MarketingCampaign } from './store';
import { TemplateEditorWindow, TemplatesTab, newTemplateRecord } from './TemplatesTab';
import { completeTemplateSpec, type MarketingEmailTemplate } from './template-spec';

export type MarketingTab = 'CAMPAIGNS' | 'COUPONS' | 'BIRTHDAYS' | 'SEGMENTS' | 'TEMPLATES';

const TABS: [MarketingTab, string][] = [
  ['CAMPAIGNS', 'Campañas'],
  ['COUPONS', 'Cupones'],
  ['BIRTHDAYS', 'Cumpleaños'],
  ['SEGMENTS', 'Segmentos'],
  ['TEMPLATES', 'Plantillas'],
];

const notifier: Notifier = {
  success: (text, id) => void toast.success(text, id === undefined ? undefined : { id }),
  error: (text, id) => void toast.error(text, id === undefined ? undefined : { id }),
  loading: (text) => progressToast(text),
};

const defaultWait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function Marketing({ ports }: { ports: MarketingPorts }) {
  const navigate = useNavigate();
  const [data, setData] = useState<MarketingData>(NO_MARKETING_DATA);
  const [tab, setTab] = useState<MarketingTab>('CAMPAIGNS');
  const [segment, setSegment] = useState<Segment>('ALL');
  const [province, setProvince] = useState('');
  const [editing, setEditing] = useState<MarketingEmailTemplate | null>(null);
  const [previewMode, setPreviewMode] = useState<PreviewMode>('desktop');
  const [selected, setSelected] = useState<MarketingCampaign | null>(null);
  const [testAddress, setTestAddress] = useState('');
  const [sending, setSending] = useState(false);
  const [dialog, setDialog] = useState<'test' | 'launch' | null>(null);
  const [acknowledged, setAcknowledged] = useState(false);

  const smtp = ports.smtp ?? smtpService;
  const reload = useMemo(
    () =>
      serialLoader(() =>
        loadMarketingData(ports.getStore(), ports, (patch) => {
          setData((d) => ({ ...d, ...patch }));
        }),
      ),
    [ports],
  );
  useEffect(() => {
    void reload();
  }, [reload]);
  const onSignal = useCallback(() => void reload(), [reload]);
  useDataRefresh(onSignal);

  const check = data.settings ? smtp.verifyConfig(data.settings) : { valid: false, missing: [] };
  const automatic = data.settings?.marketing_send_mode === 'automatic';
  const sendDeps = (): SendDeps => ({
    store: ports.getStore(),
    smtp,
    notify: notifier,
    wait: ports.wait ?? defaultWait,
  });

  const birthdaysToday = countBirthdaysToday(data.guests);
  const activeCampaigns = data.campaigns.filter((c) => c.enabled).length;
  const nationalCount = data.guests.filter(isNational).length;

  async function saveCampaign(campaign: MarketingCampaign) {
    try {
      await ports.getStore().saveCampaign(campaign);
    } catch (err) {
      console.error('[Marketing] Failed updating campaign', err);
    }
    await reload();
  }

  async function saveCampaignTemplate(campaign: MarketingCampaign) {
    try {
      await ports.getStore().saveCampaign(campaign);
    } catch (err) {
      console.error('[Marketing] Failed updating campaign template', err);
      toast.error(`No se pudo guardar el cambio: ${messageOf(err)}`);
    }
    await reload();
  }

  async function runTestSend() {
    if (!selected || !testAddress || !data.settings) return;
    setSending(true);
    try {
      const outcome = await sendTestEmail(sendDeps(), {
        campaign: selected,
        address: testAddress,
        settings: data.settings,
        templates: data.templates,
      });
      if (outcome === 'sent') {
        setDialog(null);
        setTestAddress('');
        await reload();
      }
    } finally {
      setSending(false);
    }
  }

  async function runLaunch() {
    setSending(true);
    try {
      const outcome = await launchCampaign(sendDeps(), {
        campaign: selected,
        settings: data.settings,
        templates: data.templates,
        recipients: data.guests.length,
        acknowledged,
      });
      if (outcome === 'sent') {
        setDialog(null);
        setAcknowledged(false);
        setSelected(null);
        await reload();
      }
    } finally {
      setSending(false);
    }
  }

  async function createLanding(campaign: MarketingCampaign) {
    const saveWebsite = ports.saveWebsite;
    if (!saveWebsite) {
      toast.error('No se pudo crear la landing page: el constructor de sitios no está disponible');
      return;
    }
    try {
      await createLandingPage(campaign, { saveWebsite });
      navigate('/website-builder');
    } catch (err) {
      toast.error(`No se pudo crear la landing page: ${messageOf(err)}`);
    }
  }

  async function generateCoupon() {
    try {
      await ports.getStore().saveCoupon({
        id: crypto.randomUUID(),
        code: generateCouponCode(),
        discount_type: 'percentage',
        discount_value: 10,
        expiration_date: null,
        status: 'active',
        created_at: Date.now(),
      });
    } catch (err) {
      console.error('[Marketing] Failed generating coupon', err);
    }
    await reload();
  }

  function openEditor(template: MarketingEmailTemplate) {
    // A stored design that does not read whole opens with the missing parts filled in;
    // nothing is written until it is saved.
    setEditing({
      ...template,
      template_spec_json: JSON.stringify(completeTemplateSpec(template.template_spec_json)),
    });
  }

  async function saveEditing() {
    if (!editing) return;
    try {
      await ports.getStore().saveMarketingEmailTemplate(editing);
    } catch (err) {
      console.error('[Marketing] Failed saving template', err);
      return;
    }
    setEditing(null);
    await reload();
  }

  const summary = (label: string, value: number, Icon: typeof Cake, tone: string, onClick: () => void) => (
    <button
      type="button"
      onClick={onClick}
      className="flex items-center gap-4 rounded-2xl border border-slate-200 bg-white p-4 text-left shadow-sm hover:shadow-md"
    >
      <div className={`rounded-xl p-3 ${tone}`}>
        <Icon className="h-6 w-6" aria-hidden />
      </div>
      <div>
        <p className="text-xs font-semibold uppercase text-slate-500">{label}</p>
        <p data-summary={label} className="text-2xl font-black text-slate-900">
          {value}
        </p>
      </div>
    </button>
  );

  return (
    <section data-page="Marketing" className="space-y-6">
      <header className="flex flex-col gap-4 lg:flex-row lg:items-end lg:justify-between">
        <div>
          <h1 className="text-2xl font-black text-slate-900">Marketing</h1>
          <p className="text-slate-500">Automatización y fidelización de huéspedes.</p>
        </div>
        <div role="tablist" className="flex flex-wrap gap-1 rounded-xl bg-slate-100 p-1">
          {TABS.map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              onClick={() => setTab(key)}
              className={`rounded-lg px-3 py-1.5 text-sm font-semibold ${tab === key ? 'bg-white text-indigo-700 shadow' : 'text-slate-600 hover:text-slate-900'}`}
            >
              {label}
            </button>
          ))}
        </div>
      </header>

      <div className="grid gap-4 sm:grid-cols-3">
        {summary('Cumpleaños Hoy', birthdaysToday, Cake, 'bg-pink-100 text-pink-600', () =>
          setTab('BIRTHDAYS'),
        )}
        {summary('Campañas Activas', activeCampaigns, Megaphone, 'bg-indigo-100 text-indigo-600', () =>
          setTab('CAMPAIGNS'),
        )}
        {summary('Público Nacional', nationalCount, Flag, 'bg-emerald-100 text-emerald-600', () => {
          setSegment('NATIONAL');
          setTab('SEGMENTS');
        })}
      </div>

      {tab === 'CAMPAIGNS' && (
        <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
          {data.campaigns.map((c) => (
            <CampaignCard
              key={c.id}
              campaign={c}
              templates={data.templates}
              history={data.history[c.id] ?? []}
              onSave={(next) => void saveCampaign(next)}
              onTemplate={(next) => void saveCampaignTemplate(next)}
              onTest={() => {
                setSelected(c);
                setDialog('test');
              }}
              onLaunch={() => {
                setSelected(c);
                setDialog('launch');
              }}
              onLanding={() => void createLanding(c)}
            />
          ))}
        </div>
      )}
      {tab === 'COUPONS' && (
        <CouponsTab
          coupons={data.coupons}
          onGenerate={() => void generateCoupon()}
          onCopy={(code) => void copyToClipboard(code)}
          onPrint={() => void alertAsync('Función de impresión en desarrollo')}
          onDelete={async (coupon) => {
            if (!(await confirmAsync('¿Borrar cupón?'))) return;
            try {
              await ports.getStore().deleteCoupon(coupon.id);
            } catch (err) {
              console.error('[Marketing] Failed deleting coupon', err);
            }
            await reload();
          }}
        />
      )}
      {tab === 'BIRTHDAYS' && <BirthdaysTab guests={data.guests} />}
      {tab === 'SEGMENTS' && (
        <SegmentsTab
          guests={data.guests}
          segment={segment}
          province={province}
          onSegment={setSegment}
          onProvince={setProvince}
        />
      )}
      {tab === 'TEMPLATES' && (
        <TemplatesTab
          templates={data.templates}
          onNew={() => setEditing(newTemplateRecord())}
          onEdit={openEditor}
          onDuplicate={async (t) => {
            try {
              await ports.getStore().duplicateMarketingEmailTemplate(t.id);
            } catch (err) {
              console.error('[Marketing] Failed duplicating template', err);
            }
            await reload();
          }}
          onDelete={async (t) => {
            if (!(await confirmAsync('¿Borrar plantilla?'))) return;
            try {
              await ports.getStore().deleteMarketingEmailTemplate(t.id);
            } catch (err) {
              console.error('[Marketing] Failed deleting template', err);
            }
            await reload();
          }}
        />
      )}

      {editing && (
        <TemplateEditorWindow
          template={editing}
          onChange={setEditing}
          onSave={() => void saveEditing()}
          onClose={() => setEditing(null)}
          mediaAssets={data.media}
          mediaSrc={ports.mediaSrc}
          viewMode={previewMode}
          onViewModeChange={setPreviewMode}
        />
      )}
      {dialog === 'test' && selected && (
        <TestSendDialog
          campaign={selected}
          address={testAddress}
          onAddress={setTestAddress}
          sending={sending}
          smtp={check}
          onCancel={() => setDialog(null)}
          onSend={() => void runTestSend()}
          onSettings={() => navigate('/settings')}
        />
      )}
      {dialog === 'launch' && selected && (
        <LaunchDialog
          campaign={selected}
          automatic={automatic}
          acknowledged={acknowledged}
          onAcknowledge={setAcknowledged}
          sending={sending}
          onCancel={() => {
            setDialog(null);
            setAcknowledged(false);
          }}
          onLaunch={() => void runLaunch()}
        />
      )}
    </section>
  );
}

/** The page bound to what the shell hands it. */
export function bindMarketing(ports: MarketingPorts) {
  return function MarketingPage() {
    const all = useMemo(() => withSitePorts(ports), []);
    return <Marketing ports={all} />;
  };
}
