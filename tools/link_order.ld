/* Added to lld's default layout: the start-up and exit stubs (.init, .fini) and the calls
   of the C library's processor-dependent functions (.iplt) go before the code, next to the
   ordered code that runs, instead of after all the code that never runs. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
