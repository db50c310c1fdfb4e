export declare const FEED_SHAPES: readonly ['blocks', 'distinct'];
export declare function channelFeed(n: number, shape?: 'blocks' | 'distinct'): string;
export declare function seedFeedApartment(
  store: unknown,
  options: { url: string; own: number },
): Promise<void>;
