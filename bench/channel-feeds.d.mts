export declare const FEED_SHAPES: readonly ['blocks', 'distinct'];
export declare function channelFeed(n: number, shape?: 'blocks' | 'distinct'): string;
