// The sweep of the browser tests in the window's own engine, on the pages of a workspace with a
// guest's thread and a booking in conflict arriving today: the dashboard, the Buzón with the
// thread open, the settings with their save button, the check-in desk with its arrival, the
// ledger and the site builder. Gives what it found on each page.
@PRELUDE@
@AXE@
@SWEEP@
const store = await openWorkspaceWithApartment();
const now = Date.now();
await store.saveTraveler({ id: 't_ana', nombre: 'Ana', apellidos: 'García', traveler_key: 't_ana' });
await store.saveConversation({
  id: 'c_ana',
  traveler_id: 't_ana',
  property_id: 'p_casa',
  status: 'OPEN',
  subject: 'Reserva de agosto',
  unread_count: 1,
  tags_json: '[]',
  created_at: now - 7200000,
  updated_at: now - 3600000,
  last_message_at: now - 3600000,
  last_message_preview: '¿Cuál es la clave del wifi?',
  last_message_direction: 'INBOUND',
});
await store.saveMessage({
  id: 'm_ana',
  conversation_id: 'c_ana',
  account_id: 'auto_inbound',
  direction: 'INBOUND',
  status: 'DELIVERED',
  channel: 'EMAIL',
  content_type: 'text/plain',
  body: '¿Cuál es la clave del wifi?',
  retry_count: 0,
  last_attempt_at: 0,
  created_at: now - 3600000,
});
await store.executeWithParams(
  "INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, guest_name, total_price, conflict_detected) VALUES ('b1', 'p_casa', 'a_atico', ?, ?, 'confirmed', 'Ana García', 300, 1)",
  [localDay(), '2099-01-01'],
);
const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const found = {};
for (const [hash, name] of [
  ['#/', 'Dashboard'],
  ['#/comms', 'Communications'],
  ['#/settings', 'Settings'],
  ['#/checkin-scan', 'CheckInScan'],
  ['#/accounting', 'Accounting'],
  ['#/website-builder', 'WebsiteBuilder'],
]) {
  window.scrollTo(0, document.documentElement.scrollHeight);
  location.hash = hash;
  await until(() => document.querySelector(`main [data-page="${name}"]`), `the page ${name}`);
  await until(() => !document.querySelector('main .animate-spin'), `the page ${name} loaded`);
  await frame();
  const lines = [];
  if (window.scrollY !== 0) lines.push(`opened ${window.scrollY}px below its top`);
  if (name === 'Communications') {
    (await until(() => document.querySelector('[data-testid="conversation-row"]'), 'the thread')).click();
    await until(() => document.querySelector('main textarea'), 'the composer');
    await frame();
  }
  lines.push(...(await axeFindings(AXE_OPTIONS)), ...(await layoutFindings()));
  found[name] = { width: window.innerWidth, lines };
}
return found;
