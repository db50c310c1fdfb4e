// Shared fixtures of the persistence tests: a project with a few rows in most tables.
import { TABLES, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';

export async function seededStore(projectId = 'p1'): Promise<SQLiteStore> {
  const store = await openStore(projectId);
  const run = (sql: string, params: unknown[] = []) => store.executeWithParams(sql, params);
  await run(
    "INSERT INTO properties (id, name, is_active, timezone, currency) VALUES ('prop_a', 'Casa Ñandú', 1, 'Europe/Madrid', 'EUR')",
  );
  await run("INSERT INTO apartments (id, property_id, name) VALUES ('apt_1', 'prop_a', 'Ático')");
  await run(
    "INSERT INTO travelers (id, nombre, apellidos, documento) VALUES ('tr_1', 'Ana', 'Pérez', 'X123')",
  );
  await run(
    "INSERT INTO bookings (id, apartment_id, traveler_id, check_in, check_out, status, total_price, source) VALUES ('bk_1', 'apt_1', 'tr_1', '2026-03-01', '2026-03-04', 'confirmed', 321.5, 'manual')",
  );
  await run(
    "INSERT INTO stays (id, traveler_id, apartment_id, check_in, check_out) VALUES ('st_1', 'tr_1', 'apt_1', '2026-03-01', '2026-03-04')",
  );
  await run(
    "INSERT INTO accounting_movements (id, type, amount_gross, date, concept) VALUES ('mv_1', 'income', 321.5, '2026-03-01', 'Reserva')",
  );
  await run(
    "INSERT INTO channel_connections (id, apartment_id, channel_name, ical_url, enabled, force_direct) VALUES ('cc_1', 'apt_1', 'AIRBNB', 'https://example.test/a.ics', 1, 0)",
  );
  await run(
    "INSERT INTO calendar_events (id, apartment_id, connection_id, start_date, end_date, summary) VALUES ('ev_1', 'apt_1', 'cc_1', '2026-04-01', '2026-04-03', 'Reserved')",
  );
  await run("INSERT INTO booking_policies (id, scope_type, scope_id) VALUES ('pol_1', 'PROPERTY', 'prop_a')");
  await run(
    "INSERT INTO fees (id, property_id, name, type, charge_mode, amount_cents) VALUES ('fee_1', 'prop_a', 'Limpieza', 'CLEANING', 'PER_STAY', 4000)",
  );
  await run(
    "INSERT INTO web_sites (id, name, subdomain, sections_json, theme_config, created_at) VALUES ('ws_1', 'Web', 'casa', '[{\"type\":\"hero\"}]', '{\"color\":\"#123\"}', 1)",
  );
  await run(
    "INSERT INTO media_assets (id, filename, data_base64) VALUES ('m1', '../../etc/passwd', 'data:text/plain;base64,aG9sYQ=='), ('m2', 'foto.png', 'data:image/png;base64,AAEC'), ('m3', 'foto.png', 'data:image/png;base64,AwQ='), ('m4', NULL, NULL)",
  );
  return store;
}

/** Every row of every table, in a stable order, for comparing two databases. */
export async function dumpAll(store: SQLiteStore): Promise<Record<string, unknown[]>> {
  const out: Record<string, unknown[]> = {};
  for (const table of TABLES) {
    if (!(await store.tableExists(table.name))) continue;
    out[table.name] = await store.query(`SELECT * FROM ${table.name} ORDER BY 1`);
  }
  return out;
}
