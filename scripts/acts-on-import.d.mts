export declare const ACTS_ON_IMPORT: readonly string[];
