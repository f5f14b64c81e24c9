/* Added to lld's default layout: the start-up and exit stubs (.init, .fini) and the calls
   of the C library's processor-dependent functions (.iplt) go before the code, next to the
   ordered code that runs, instead of after all the code that never runs. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
/* The exception tables, read only when an exception is thrown, go after the unwind tables
   instead of before them: the start-up's frame registration reads the first word of
   .eh_frame, which then lies in the block of read-only data the program maps anyway, rather
   than in a block of its own. */
SECTIONS {
  .gcc_except_table : { *(.gcc_except_table .gcc_except_table.*) }
} INSERT AFTER .eh_frame;
