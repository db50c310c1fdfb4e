// The standalone viewer and the test feeds, served by the host from the shipped assets.
const out = {};
for (const path of [
  '/apps/channel_manager.html',
  '/apps/css/lc-channel-manager.css',
  '/apps/js/lc-channel-manager.js',
  '/mock_airbnb.ics',
  '/mock_booking.ics',
  '/fixtures/mock_verbo.ics',
  '/fixtures/mock_vrbo.ics',
]) {
  const res = await fetch(path);
  const text = await res.text();
  out[path] = [res.status, res.headers.get('content-type'), text.split('\n')[0].trim()];
}
return out;
