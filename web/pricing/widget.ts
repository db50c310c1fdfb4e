// The property's public booking widget: its address and the code that embeds it.

/** The colours the widget may take; nothing else reaches its address. */
export const WIDGET_SWATCHES = ['#4F46E5', '#059669', '#DC2626', '#EA580C', '#000000'] as const;
export type WidgetSwatch = (typeof WIDGET_SWATCHES)[number];

const DEFAULT_WIDGET_ORIGIN = 'https://widget.varnelo.app';

/** The widget's origin: the build setting when it is an https: address, else our own. */
export function widgetOrigin(setting: unknown = import.meta.env.VITE_BOOKING_WIDGET_ORIGIN): string {
  if (typeof setting !== 'string' || setting === '') return DEFAULT_WIDGET_ORIGIN;
  try {
    const url = new URL(setting);
    return url.protocol === 'https:' ? url.origin : DEFAULT_WIDGET_ORIGIN;
  } catch {
    return DEFAULT_WIDGET_ORIGIN;
  }
}

export function widgetAddress(
  propertyId: string,
  color: string,
  showTitle: boolean,
  origin: string = widgetOrigin(),
): string {
  const swatch = (WIDGET_SWATCHES as readonly string[]).includes(color) ? color : WIDGET_SWATCHES[0];
  return `${origin}/widget/${encodeURIComponent(propertyId)}?color=${swatch.slice(1)}&showTitle=${showTitle}`;
}

export function widgetEmbedCode(address: string): string {
  return (
    `<iframe src="${address}" width="100%" height="700" frameborder="0" ` +
    `style="border-radius: 12px; box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);"></iframe>`
  );
}
