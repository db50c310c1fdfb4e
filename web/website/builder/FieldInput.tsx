import { useId } from 'react';
import type { FieldDef } from './registry';

/** A labelled one-line or multi-line input bound to one text. */
export function FieldInput({
  field,
  value,
  onChange,
  placeholder,
}: {
  field: Pick<FieldDef, 'label' | 'type'>;
  value: unknown;
  onChange: (value: string) => void;
  placeholder?: string;
}) {
  const id = useId();
  const text = typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
  const cls =
    'w-full rounded-lg border border-neutral-200 bg-white px-2.5 py-1.5 text-sm focus:border-indigo-500 focus:outline-none';
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="block text-[11px] font-medium text-neutral-500">
        {field.label}
      </label>
      {field.type === 'textarea' ? (
        <textarea
          id={id}
          rows={3}
          className={cls}
          value={text}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
        />
      ) : (
        <input
          id={id}
          className={cls}
          value={text}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </div>
  );
}
