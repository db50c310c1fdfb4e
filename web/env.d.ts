/** ISO-8601 UTC time of the build, fixed by vite.config.ts. */
declare const __BUILD_DATE__: string;
