export declare const APARTMENTS: number;
export declare function bookingRows(count: number): {
  id: string;
  apartment_id: string;
  check_in: string;
  check_out: string;
  guest_name: string;
  booking_key: string;
}[];
export declare function financialCsv(lines: number, bookings: number): string;
export declare function travelerCsv(rows: number): string;
