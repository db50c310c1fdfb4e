/** What the start-up asks for, read from the page URL: a reset, the rescue screen or the open. */
export function startupRequest(loc: Pick<Location, 'search' | 'hash'>): 'reset' | 'rescue' | 'open' {
  if (new URLSearchParams(loc.search).get('reset') === 'true') return 'reset';
  if (loc.hash === '#/rescue') return 'rescue';
  return 'open';
}
