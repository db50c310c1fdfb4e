// A small project for the channel tests: one property, two apartments, feeds whose cached
// events are written the way a simulated ("mock://") feed leaves them.
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import type { CalendarEvent, ChannelConnection } from './store';

export const PROJECT = 'p1';
export const PROPERTY = 'prop1';

export interface EventInput {
  start: string;
  end: string;
  summary?: string;
  description?: string;
  kind?: 'BOOKING' | 'BLOCK';
  status?: 'confirmed' | 'cancelled';
  id?: string;
}

export interface ChannelFixture {
  store: SQLiteStore;
  connection(id: string, channel: string, extra?: Partial<ChannelConnection>): Promise<ChannelConnection>;
  event(connectionId: string, uid: string, input: EventInput): Promise<CalendarEvent>;
  bookings(apartmentId?: string): Promise<Awaited<ReturnType<SQLiteStore['getBookings']>>>;
}

export async function channelFixture(): Promise<ChannelFixture> {
  const store = await openStore(PROJECT);
  await store.saveProperty({ id: PROPERTY, name: 'Casa Mar' });
  await store.saveApartment({ id: 'apt1', property_id: PROPERTY, name: 'Ático Sol' });
  await store.saveApartment({ id: 'apt2', property_id: PROPERTY, name: 'Bajo Jardín' });
  const apartmentOf = new Map<string, string>();
  return {
    store,
    async connection(id, channel, extra = {}) {
      const c: ChannelConnection = {
        id,
        apartment_id: 'apt1',
        channel_name: channel,
        ical_url: `mock://${id}`,
        enabled: true,
        ...extra,
      };
      await store.saveChannelConnection(c);
      apartmentOf.set(id, c.apartment_id);
      return c;
    },
    async event(connectionId, uid, input) {
      const e: CalendarEvent = {
        id: input.id ?? crypto.randomUUID(),
        connection_id: connectionId,
        external_uid: uid,
        ical_uid: uid,
        property_id: PROPERTY,
        apartment_id: apartmentOf.get(connectionId) ?? 'apt1',
        start_date: input.start,
        end_date: input.end,
        status: input.status ?? 'confirmed',
        summary: input.summary ?? '',
        description: input.description ?? '',
        raw_data: `BEGIN:VEVENT\nUID:${uid}\nEND:VEVENT`,
        event_kind: input.kind ?? (input.summary ? 'BOOKING' : 'BLOCK'),
        project_id: PROJECT,
        created_at: 1,
        updated_at: 1,
      };
      await store.saveCalendarEvent(e);
      return e;
    },
    async bookings(apartmentId = 'apt1') {
      return (await store.getBookings())
        .filter((b) => b.apartment_id === apartmentId)
        .sort(
          (a, b) =>
            String(a.check_in).localeCompare(String(b.check_in)) ||
            String(a.source).localeCompare(String(b.source)),
        );
    },
  };
}
