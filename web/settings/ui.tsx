// The settings page's building blocks: cards, labelled inputs and switches.
import type { ReactNode } from 'react';

export const inputClass =
  'w-full rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none';

export function Card({
  title,
  subtitle,
  aside,
  children,
}: {
  title: string;
  subtitle?: string;
  aside?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="space-y-4 rounded-xl border border-slate-200 bg-white p-4 shadow-sm sm:p-5">
      <header className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 className="text-lg font-semibold text-slate-900">{title}</h2>
          {subtitle && <p className="text-sm text-slate-500">{subtitle}</p>}
        </div>
        {aside}
      </header>
      {children}
    </section>
  );
}

export const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

/** One labelled input bound to a value; each edit hands on the typed text. */
export function Field({
  label,
  value,
  onChange,
  type = 'text',
  placeholder,
  hint,
  note,
  autoComplete,
  min,
  max,
}: {
  label: string;
  value: unknown;
  onChange: (value: string) => void;
  type?: 'text' | 'email' | 'tel' | 'url' | 'number' | 'password';
  placeholder?: string;
  hint?: string;
  note?: string;
  autoComplete?: string;
  min?: number;
  max?: number;
}) {
  return (
    <label className="block space-y-1">
      <span className="block text-sm font-medium text-slate-700">{label}</span>
      <input
        type={type}
        className={inputClass}
        value={text(value)}
        placeholder={placeholder}
        autoComplete={autoComplete}
        min={min}
        max={max}
        onChange={(e) => onChange(e.target.value)}
      />
      {note && <span className="block text-xs font-medium text-amber-700">{note}</span>}
      {hint && <span className="block text-xs text-slate-500">{hint}</span>}
    </label>
  );
}

type FieldOptions = Omit<Parameters<typeof Field>[0], 'label' | 'value' | 'onChange'>;

/** Makes Fields bound to the columns of a settings copy: each shows its column and writes edits back. */
export const columnFields =
  (copy: Readonly<Record<string, unknown>>, set: (column: string, value: unknown) => void) =>
  (column: string, label: string, options: FieldOptions = {}) => (
    <Field label={label} value={copy[column]} onChange={(v) => set(column, v)} {...options} />
  );

export function Select({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: string;
  options: readonly (readonly [string, string])[];
  onChange: (value: string) => void;
}) {
  return (
    <label className="block space-y-1">
      <span className="block text-sm font-medium text-slate-700">{label}</span>
      <select className={inputClass} value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map(([v, t]) => (
          <option key={v} value={v}>
            {t}
          </option>
        ))}
      </select>
    </label>
  );
}

export function Switch({
  label,
  line,
  checked,
  onChange,
}: {
  label: string;
  line?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="flex items-start gap-3">
      <input
        type="checkbox"
        role="switch"
        aria-label={label}
        className="mt-1 h-4 w-4 accent-indigo-600"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span>
        <span className="block text-sm font-medium text-slate-800">{label}</span>
        {line && <span className="block text-xs text-slate-500">{line}</span>}
      </span>
    </label>
  );
}

export const UNREADABLE_NOTE = 'Guardada en otro dispositivo: vuelve a introducirla.';
