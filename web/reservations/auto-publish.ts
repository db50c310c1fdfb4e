// The request a confirmed booking's save makes to publish its apartment's outbound feed. The
// channel manager's publisher listens for it once its module is loaded; until then nobody does
// and the request is dropped.

export const ICAL_AUTO_PUBLISH_EVENT = 'varnelo:ical-auto-publish';

export interface AutoPublishDetail {
  apartmentId: string | null;
}

// Outside a page (tests, tools) the request still travels over a private event target.
const target: EventTarget = typeof window !== 'undefined' ? window : new EventTarget();

export function requestIcalAutoPublish(apartmentId: string | null | undefined): void {
  const detail: AutoPublishDetail = { apartmentId: apartmentId ?? null };
  target.dispatchEvent(new CustomEvent<AutoPublishDetail>(ICAL_AUTO_PUBLISH_EVENT, { detail }));
}

/** Subscribes to publish requests; returns the unsubscribe function. */
export function onIcalAutoPublish(listener: (detail: AutoPublishDetail) => void): () => void {
  const handler = (event: Event) => listener((event as CustomEvent<AutoPublishDetail>).detail);
  target.addEventListener(ICAL_AUTO_PUBLISH_EVENT, handler);
  return () => target.removeEventListener(ICAL_AUTO_PUBLISH_EVENT, handler);
}
