// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { channelFixture } from './channel-fixture.test-support';
import { ICalPublisher } from './ical-publish';

afterEach(() => vi.useRealTimers());

describe('re-publishing after booking saves', () => {
  it('confirmed saves of a published apartment end in one publish 5 s after the last', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const fx = await channelFixture();
    const apt = (await fx.store.getAllApartments()).find((a) => a.id === 'apt1')!;
    await fx.store.saveApartment({ ...apt, ical_export_token: 'tok' });
    const publisher = new ICalPublisher({ store: () => fx.store, adminKey: () => 'key' });
    const publish = vi.spyOn(publisher, 'publishApartment').mockResolvedValue({ success: true, url: '' });
    publisher.listen(window);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const save = (id: string, status: string, apartment = 'apt1') =>
      fx.store.saveBooking({
        id,
        property_id: 'prop1',
        apartment_id: apartment,
        check_in: '2026-05-01',
        check_out: '2026-05-03',
        status,
        guest_name: 'Ana',
      });
    await save('b1', 'confirmed');
    await vi.advanceTimersByTimeAsync(2_000);
    await save('b2', 'pending');
    await save('b3', 'confirmed', 'apt2');
    await save('b1', 'confirmed');
    await vi.advanceTimersByTimeAsync(4_999);
    expect(publish).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(publish.mock.calls).toEqual([['apt1']]);
  });
});
