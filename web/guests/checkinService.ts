// Check-in requests of the coming week's arrivals. Until the check-in records exist this
// prepares none; callers already call it where requests must be brought up to date.
export const checkinService = {
  async regenerateRequests(): Promise<unknown[]> {
    return [];
  },
};
