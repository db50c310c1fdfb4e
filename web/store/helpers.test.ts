// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, test, vi } from 'vitest';
import { getAccountingBucketLabel, getCCAA, getGuestSignature, isRecurrent } from './guest-utils';
import {
  addDaysIso,
  applyDateGuard,
  hasProvisionalId,
  isBlockLikeText,
  isBlockOrProvisional,
  isDateInStay,
  isRealBooking,
  overlapsAny,
} from './predicates';
import {
  notifyDataChanged,
  onDataChanged,
  useDataRefresh,
  withSignalsHeld,
  type DataChangedDetail,
} from './signals';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('block texts', () => {
  test.each([
    // what the platforms write on a blocked night
    ['Not available', true],
    ['Airbnb (Not available)', true],
    ['CLOSED - Not available', true],
    ['Blocked (Owner Stay)', true],
    ['Unavailable', true],
    ['Cerrado', true],
    ['CERRADO', true],
    ['cerrada', true],
    ['No disponible', true],
    ['Bloqueado', true],
    ['Bloqueo', true],
    ['Bloqueo OTA', true],
    ['Booking.com - Cerrado', true],
    ['Vrbo: Bloqueo', true],
    ['Reservado - propietario', true],
    ['   ', true],
    // an owner's block: the word first, its reason after it
    ['Bloqueo propietario', true],
    ['Bloqueo por mantenimiento', true],
    ['Bloqueo mantenimiento', true],
    ['Bloqueo Mantenimiento', true],
    ['Bloqueo; mantenimiento caldera', true],
    ['BLOQUEO - obras', true],
    ['Cerrado por vacaciones', true],
    ['Cerrada temporada baja', true],
    // guests whose names hold a block word
    ['María Cerrada', false],
    ['Familia Cerrado', false],
    ['Juan Bloqueo', false],
    ['Pedro Cerrado', false],
    ['Ana María Cerrada', false],
    ['Bloqueos Hermanos', false],
    ['Bloqueo Martínez, Ana', false],
    ['Cierre por obras', true],
    ['Cerradilla', false],
    ['Ana Cerdá', false],
  ])('%j is a block: %s', (text, block) => {
    expect(isBlockLikeText(text)).toBe(block);
    expect(isRealBooking({ guest_name: text })).toBe(!block);
  });
});

describe('booking predicates', () => {
  test.each([
    [{ guest_name: 'Airbnb (Not available)' }, false],
    [{ guest_name: 'CLOSED - Not available' }, false],
    [{ guest_name: 'Cerrado' }, false],
    [{ guest_name: 'Ana Cerdá' }, true],
    [{ guest_name: 'Reservado - propietario' }, false],
    [{ guest_name: '', total_price: 120 }, true],
    [{ guest_name: '', total_price: 120, event_state: 'provisional' }, false],
    [{ guest_name: 'Ana', event_kind: 'BLOCK' }, false],
    [{ guest_name: '  ', total_price: 0 }, false],
  ])('%o real: %s', (record, real) => {
    expect(isRealBooking(record)).toBe(real);
    expect(isBlockOrProvisional(record)).toBe(!real);
  });

  test('missing records, provisional ids, overlaps and stay days', () => {
    expect([isRealBooking(null), isBlockOrProvisional(undefined), hasProvisionalId(null)]).toEqual([
      false,
      false,
      false,
    ]);
    expect(hasProvisionalId({ provisional_id: 'x' })).toBe(true);
    const stay = { check_in: '2024-05-01', check_out: '2024-05-04' };
    expect(overlapsAny(stay, [{ check_in: '2024-05-04', check_out: '2024-05-06' }])).toBe(false);
    expect(overlapsAny(stay, [{ check_in: '2024-05-03', check_out: '2024-05-05' }])).toBe(true);
    expect(overlapsAny({ check_in: '2024-05-01' }, [stay])).toBe(false);
    expect([
      isDateInStay('2024-05-01', '2024-05-04', '2024-05-01'),
      isDateInStay('2024-05-01', '2024-05-04', '2024-05-04'),
    ]).toEqual([true, false]);
  });

  test.each([
    ['2024-02-28', 1, '2024-02-29'],
    ['2024-12-31', 1, '2025-01-01'],
    ['2024-03-01', -1, '2024-02-29'],
    ['', 3, ''],
  ])('addDaysIso(%s, %d) = %s', (date, n, out) => expect(addDaysIso(date, n)).toBe(out));

  test('the date guard fixes empty or non-positive stays and says so', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(applyDateGuard('2024-05-10', '2024-05-10')).toEqual({
      checkIn: '2024-05-10',
      checkOut: '2024-05-11',
      corrected: true,
    });
    expect(applyDateGuard('2024-05-10', '')).toEqual({
      checkIn: '2024-05-10',
      checkOut: '2024-05-11',
      corrected: true,
    });
    expect(applyDateGuard('2024-05-10', '2024-05-12').corrected).toBe(false);
    expect(warn).toHaveBeenCalledWith(
      '[DateGuard] Invalid stay detected: 2024-05-10 -> 2024-05-10. Auto-corrected to 2024-05-11.',
    );
    warn.mockRestore();
  });
});

describe('guest utilities', () => {
  test('signatures and recurrence', () => {
    expect(getGuestSignature({ email: '  Ana@Mail.COM ', telefono: '600' })).toBe('email:ana@mail.com');
    expect(getGuestSignature({ telefono: '+34 600-111 222' })).toBe('phone:34600111222');
    expect(getGuestSignature({ id: 't1' })).toBe('id:t1');
    expect(getGuestSignature({})).toBe('unknown');
    const a = { id: 'a', email: 'x@y.z' };
    const b = { id: 'b', email: 'X@Y.Z ' };
    expect(isRecurrent(a, [{ traveler_id: 'a' }, { traveler_id: 'b' }], [a, b])).toBe(true);
    expect(isRecurrent(a, [{ traveler_id: 'a' }], [a, b])).toBe(false);
    expect(isRecurrent({}, [{}, {}])).toBe(false);
  });

  test.each([
    [' A Coruña ', 'Galicia'],
    ['coruna', 'Galicia'],
    ['Álava', 'País Vasco'],
    ['', 'Desconocida'],
    ['Lisboa', 'Otra'],
    ['Provincia de Málaga', 'Otra'],
    ['LAS PALMAS', 'Canarias'],
  ])('getCCAA(%s) = %s', (province, community) => expect(getCCAA(province)).toBe(community));

  test('bucket labels', () => {
    expect(['A', 'B', '', 'C'].map(getAccountingBucketLabel)).toEqual([
      'Oficial',
      'Efectivo',
      'General',
      'C',
    ]);
  });
});

describe('data-changed signal', () => {
  test('no argument means "all"; listeners run before the call returns', () => {
    const seen: DataChangedDetail[] = [];
    const off = onDataChanged((d) => seen.push(d));
    notifyDataChanged();
    notifyDataChanged('accounting', 'batch-1');
    off();
    expect(seen).toEqual([{ entity: 'all' }, { entity: 'accounting', batchId: 'batch-1' }]);
  });

  test('useDataRefresh filters by its list and unsubscribes on unmount', () => {
    const filtered = vi.fn();
    const everything = vi.fn();
    const withAll = vi.fn();
    function Screen() {
      useDataRefresh(filtered, ['accounting']);
      useDataRefresh(everything);
      useDataRefresh(withAll, ['accounting', 'all']);
      return null;
    }
    const root = createRoot(document.createElement('div'));
    act(() => root.render(createElement(Screen)));
    act(() => {
      notifyDataChanged('accounting');
      notifyDataChanged('all');
      notifyDataChanged('bookings');
    });
    expect(filtered.mock.calls.map((c) => c[0].entity)).toEqual(['accounting', 'all']);
    expect(everything).toHaveBeenCalledTimes(3);
    expect(withAll).toHaveBeenCalledTimes(3);
    act(() => root.unmount());
    notifyDataChanged('accounting');
    expect(filtered).toHaveBeenCalledTimes(2);
  });
});

describe('held data-changed signals', () => {
  test('reach listeners once per entity when the work ends, also when it fails', async () => {
    const heard: string[] = [];
    const off = onDataChanged((d) => heard.push(d.entity));
    await withSignalsHeld(async () => {
      for (let i = 0; i < 500; i++) notifyDataChanged('bookings');
      await withSignalsHeld(async () => notifyDataChanged('all'));
      notifyDataChanged('bookings');
      expect(heard).toEqual([]);
    });
    expect(heard).toEqual(['bookings', 'all']);
    await expect(
      withSignalsHeld(async () => {
        notifyDataChanged('travelers');
        throw new Error('x');
      }),
    ).rejects.toThrow('x');
    expect(heard).toEqual(['bookings', 'all', 'travelers']);
    notifyDataChanged('accounting');
    expect(heard.at(-1)).toBe('accounting');
    off();
  });

  test('a long hold still tells its listeners about once a second', async () => {
    const heard: string[] = [];
    const off = onDataChanged((d) => heard.push(d.entity));
    let release!: () => void;
    const held = withSignalsHeld(() => new Promise<void>((r) => (release = r)));
    notifyDataChanged('bookings');
    await new Promise<void>((resolve) => {
      const check = () => (heard.length ? resolve() : setTimeout(check, 50));
      check();
    });
    expect(heard).toEqual(['bookings']);
    release();
    await held;
    expect(heard).toEqual(['bookings']);
    off();
  });
});
